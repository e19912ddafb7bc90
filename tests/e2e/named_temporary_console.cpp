// tavrelin-cli whose exports always write through a hidden named temporary,
// the way taken where the file system has no O_TMPFILE, so tests can watch
// that way on any file system.
#include "app/cli_console.h"
#include "platform/media/media_services.h"
#include "platform/media/passthrough_export_session.h"

namespace {

// The engine's services, each export session told to take the named way.
// It changes only how the temporary is made, never what is written or where.
class NamedTemporaryServices final : public tavrelin::MediaServices {
public:
    std::shared_ptr<tavrelin::MediaAsset> URLAssetWithURL(const tavrelin::FileURL& url) override {
        return tavrelin::defaultMediaServices().URLAssetWithURL(url);
    }
    std::shared_ptr<tavrelin::ExportSession> makeExportSession(const std::shared_ptr<tavrelin::MediaAsset>& asset,
                                                               const std::string& presetName) override {
        auto session = tavrelin::defaultMediaServices().makeExportSession(asset, presetName);
        if (auto engine = std::dynamic_pointer_cast<tavrelin::media::PassthroughExportSession>(session))
            engine->setTemporaryKind(tavrelin::media::OutputFile::Temporary::NamedOnly);
        return session;
    }
};

}  // namespace

int main(int argc, char** argv) {
    NamedTemporaryServices media;
    return tavrelin::runConsole(argc, argv, media);
}
