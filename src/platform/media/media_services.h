#pragma once

#include <memory>
#include <string>

#include "platform/file_url.h"
#include "platform/media/export_session.h"
#include "platform/media/media_asset.h"

namespace tavrelin {

// Where the core gets assets and export sessions from.
class MediaServices {
public:
    virtual ~MediaServices() = default;
    // Never null.
    virtual std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL& url) = 0;
    // Null when the asset cannot be exported with this preset at all.
    virtual std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>& asset,
                                                             const std::string& presetName) = 0;
};

// Our own ISO-BMFF engine.
MediaServices& defaultMediaServices();

}  // namespace tavrelin
