/*
 * Collects an asset's metadata for an export and copies a source file's dates onto its output.
 */
#include <algorithm>

#include "core/app_delegate.h"

namespace tavrelin {

// Items from each available format follow the asset's own, skipping any equal to one already
// collected.
std::vector<MetadataItem> AppDelegate::allMetadataForAsset(const MediaAsset& asset) const {
    std::vector<MetadataItem> result = asset.metadata();
    for (const auto& format : asset.availableMetadataFormats())
        for (auto& item : asset.metadataForFormat(format))
            if (std::find(result.begin(), result.end(), item) == result.end()) result.push_back(std::move(item));
    return result;
}

void AppDelegate::copyFileDatesFrom(const FileURL& source, const FileURL& destination) const {
    const auto attributes = services_.files.attributesOfItemAtPath(source.path());
    FileDates dates;
    if (attributes) {
        dates.creationDate = attributes->creationDate;
        dates.modificationDate = attributes->modificationDate;
    }
    // When the source's attributes cannot be read, or carry neither date, the destination is left
    // untouched.
    if (dates.creationDate || dates.modificationDate) services_.files.setAttributes(dates, destination.path());
}

}  // namespace tavrelin
