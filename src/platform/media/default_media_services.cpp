// Placeholder until the box engine lands: no asset has metadata and no export is offered.
#include "platform/media/media_services.h"

namespace tavrelin {
namespace {

class EmptyAsset final : public MediaAsset {
public:
    std::vector<MetadataItem> metadata() const override { return {}; }
    std::vector<std::string> availableMetadataFormats() const override { return {}; }
    std::vector<MetadataItem> metadataForFormat(const std::string&) const override { return {}; }
};

class NoMediaServices final : public MediaServices {
public:
    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL&) override { return std::make_shared<EmptyAsset>(); }
    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>&, const std::string&) override {
        return nullptr;
    }
};

}  // namespace

MediaServices& defaultMediaServices() {
    static NoMediaServices services;
    return services;
}

}  // namespace tavrelin
