#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {

// One sample description of a track's `stsd`, as the source holds it.
struct SampleEntry {
    FourCC type;
    std::span<const std::uint8_t> bytes;  // the whole entry, header included
};

// The child boxes of a visual sample entry (after its 78 bytes of fields).
std::span<const std::uint8_t> visualEntryChildren(std::span<const std::uint8_t> entry);

}  // namespace tavrelin::media
