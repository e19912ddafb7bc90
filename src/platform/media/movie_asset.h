#pragma once

#include <memory>
#include <string>

#include "platform/media/media_asset.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

// A movie file opened with our box reader. Opening reads the header once
// (never the media data); a file that is not a readable movie has no
// metadata and keeps the reason, which its export reports.
class MovieAsset final : public MediaAsset {
public:
    explicit MovieAsset(std::string path);

    std::vector<MetadataItem> metadata() const override { return items_; }
    std::vector<std::string> availableMetadataFormats() const override;
    std::vector<MetadataItem> metadataForFormat(const std::string& format) const override;

    const std::string& path() const { return path_; }
    // Why its streams cannot stand in MP4 as they are; empty when they can
    // (or when the file could not be read at all).
    const std::optional<Failure>& incompatibility() const { return incompatibility_; }
    // The same when integer PCM audio is stored as FLAC.
    const std::optional<Failure>& incompatibilityWithFlac() const { return flacIncompatibility_; }

private:
    std::string path_;
    std::optional<Failure> failure_;
    std::optional<Failure> incompatibility_;
    std::optional<Failure> flacIncompatibility_;
    std::vector<MetadataItem> items_;
};

}  // namespace tavrelin::media
