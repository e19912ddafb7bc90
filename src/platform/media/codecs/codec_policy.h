#pragma once

#include <optional>
#include <string>

#include "platform/media/boxes/box_list.h"  // containsBox
#include "platform/media/source/movie.h"

namespace tavrelin::media {

// Whether every audio (`soun`) and video (`vide`) sample entry of the movie may
// stand in MP4, as it is or behind the description the codec table
// (codec_table.h) gives it. Returns the sentence saying why not, or nothing
// when all may. Tracks of any other kind are always carried.
std::optional<std::string> incompatibilityOf(const Movie& movie);

// The child boxes of a visual sample entry (after its 78 bytes of fields).
std::span<const std::uint8_t> visualEntryChildren(std::span<const std::uint8_t> entry);

}  // namespace tavrelin::media
