#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrelin {

// Format identifiers of movie-level metadata.
inline constexpr const char* MetadataFormatQuickTimeUserData = "com.apple.quicktime.udta";  // moov/udta children
inline constexpr const char* MetadataFormatQuickTimeMetadata = "com.apple.quicktime.mdta";  // moov/meta keys + ilst
inline constexpr const char* MetadataFormatiTunesMetadata = "com.apple.itunes";             // moov/udta/meta ilst

// One movie-level metadata item, kept as it was stored so that it can be
// written back unchanged. Two items are equal when every field is equal.
struct MetadataItem {
    std::string format;         // one of the format identifiers above
    std::string key;            // raw key bytes: a four-char code, or an mdta key name
    std::uint32_t dataType = 0; // the well-known type of a `data` value (0 where the format has none)
    std::uint32_t locale = 0;   // the locale field of a `data` value, or a udta language code
    std::vector<std::uint8_t> value;  // raw value bytes, exactly as stored

    friend bool operator==(const MetadataItem&, const MetadataItem&) = default;
};

}  // namespace tavrelin
