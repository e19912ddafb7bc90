#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/media/metadata_item.h"

namespace tavrelin {

// A movie file opened for reading. Opening never fails: a file that cannot
// be read simply has no metadata, and its export session says why.
class MediaAsset {
public:
    virtual ~MediaAsset() = default;
    // Every movie-level item, all formats together, in file order.
    virtual std::vector<MetadataItem> metadata() const = 0;
    // The formats that hold at least one item, in file order.
    virtual std::vector<std::string> availableMetadataFormats() const = 0;
    // The items of one format, in file order.
    virtual std::vector<MetadataItem> metadataForFormat(const std::string& format) const = 0;
};

}  // namespace tavrelin
