#include "platform/media/source/sample_entry.h"

namespace tavrelin::media {

std::span<const std::uint8_t> visualEntryChildren(std::span<const std::uint8_t> entry) {
    constexpr std::size_t fieldsEnd = 8 + 78;
    return entry.size() > fieldsEnd ? entry.subspan(fieldsEnd) : std::span<const std::uint8_t>{};
}

}  // namespace tavrelin::media
