/*
 * Supplies the process-wide MediaServices. Assets are MovieAssets opened from a file path, and
 * export sessions are made only for the passthrough preset over a MovieAsset; any other preset or
 * asset kind yields null.
 */
#include "platform/media/media_services.h"
#include "platform/media/movie_asset.h"
#include "platform/media/passthrough_export_session.h"

namespace tavrelin {
namespace {

class BoxEngineMediaServices final : public MediaServices {
public:
    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL& url) override {
        return std::make_shared<media::MovieAsset>(url.path());
    }

    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                     const std::string& presetName) override {
        if (presetName != ExportPresetPassthrough) return nullptr;
        auto movie = std::dynamic_pointer_cast<const media::MovieAsset>(asset);
        if (!movie) return nullptr;
        return std::make_shared<media::PassthroughExportSession>(std::move(movie));
    }
};

}  // namespace

MediaServices& defaultMediaServices() {
    // A function-local static, built on the first call and shared by every later caller.
    static BoxEngineMediaServices services;
    return services;
}

}  // namespace tavrelin
