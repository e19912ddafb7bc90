#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "core/app_delegate.h"

namespace tavrelin {
namespace {

// Mixes every field that equality compares, so equal items always hash alike.
struct ItemHash {
    std::size_t operator()(const MetadataItem& item) const noexcept {
        std::size_t hash = std::hash<std::string_view>{}(item.format);
        const auto mix = [&hash](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
        mix(std::hash<std::string_view>{}(item.key));
        mix(std::hash<std::uint32_t>{}(item.dataType));
        mix(std::hash<std::uint32_t>{}(item.locale));
        mix(std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(item.value.data()), item.value.size())));
        return hash;
    }
};

}  // namespace

std::vector<MetadataItem> AppDelegate::allMetadataForAsset(const MediaAsset& asset) const {
    std::vector<MetadataItem> result = asset.metadata();
    // Positions in `result`, hashed and compared by the items they name: the
    // containment test stays constant-time however many items a movie carries.
    const auto hashAt = [&result](std::size_t at) { return ItemHash{}(result[at]); };
    const auto equalAt = [&result](std::size_t a, std::size_t b) { return result[a] == result[b]; };
    std::unordered_set<std::size_t, decltype(hashAt), decltype(equalAt)> taken(result.size() * 2 + 16, hashAt, equalAt);
    // The asset's own list is kept whole, its duplicates included; only the
    // per-format items are tested against everything taken so far.
    for (std::size_t at = 0; at < result.size(); ++at) taken.insert(at);
    for (const auto& format : asset.availableMetadataFormats())
        for (auto& item : asset.metadataForFormat(format)) {
            result.push_back(std::move(item));
            if (!taken.insert(result.size() - 1).second) result.pop_back();
        }
    return result;
}

void AppDelegate::copyFileDatesFrom(const FileURL& source, const FileURL& destination) const {
    const auto attributes = services_.files.attributesOfItemAtPath(source.path());
    FileDates dates;
    if (attributes) {
        dates.creationDate = attributes->creationDate;
        dates.modificationDate = attributes->modificationDate;
    }
    if (dates.creationDate || dates.modificationDate) services_.files.setAttributes(dates, destination.path());
}

}  // namespace tavrelin
