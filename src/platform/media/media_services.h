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

// How the engine's exports write their output file.
struct OutputFileOptions {
    // Write through a hidden named temporary even where the file system
    // offers an unnamed one (O_TMPFILE), so that tests can take the way other
    // file systems need on any file system. It changes only how the
    // temporary is made, never what is written or where.
    bool namedTemporaryOnly = false;
};

// The engine with output-file options of its own (the default services use
// the defaults).
std::unique_ptr<MediaServices> makeMediaServices(const OutputFileOptions& options);

}  // namespace tavrelin
