/*
 * When the environment variable holds exactly "1", wraps the default media services. Assets and
 * sessions are forwarded unchanged, except that passthrough export sessions are switched to a
 * named-only temporary; other session types are left as they are.
 */
#include "app/cli_named_temporary.h"

#include <cstdlib>
#include <cstring>

#include "app/cli_texts.h"
#include "platform/media/passthrough_export_session.h"

namespace tavrelin {
namespace {

class NamedTemporaryMediaServices final : public MediaServices {
public:
    explicit NamedTemporaryMediaServices(MediaServices& engine) : engine_(engine) {}

    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL& url) override { return engine_.URLAssetWithURL(url); }

    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                     const std::string& presetName) override {
        auto session = engine_.makeExportSession(asset, presetName);
        if (auto passthrough = std::dynamic_pointer_cast<media::PassthroughExportSession>(session))
            passthrough->setTemporaryKind(media::OutputFile::Temporary::NamedOnly);
        return session;
    }

private:
    MediaServices& engine_;
};

}  // namespace

MediaServices& consoleMediaServices() {
    const char* value = std::getenv(cli_texts::NamedTemporaryVariable);
    // Any other value, "01" or "true" included, uses the defaults.
    if (!value || std::strcmp(value, "1") != 0) return defaultMediaServices();
    // Built once, on the first call that sees "1", and kept for the rest of the program.
    static NamedTemporaryMediaServices services(defaultMediaServices());
    return services;
}

}  // namespace tavrelin
