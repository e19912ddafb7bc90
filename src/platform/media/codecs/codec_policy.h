#pragma once

#include <optional>
#include <string>

#include "platform/media/source/movie.h"

namespace tavrelin::media {

// Whether every audio (`soun`) and video (`vide`) sample entry of the movie may
// stand in MP4, as it is or behind the description the codec table
// (codec_table.h) gives it. Returns the sentence saying why not, or nothing
// when all may. Tracks of any other kind are always carried.
std::optional<std::string> incompatibilityOf(const Movie& movie);

}  // namespace tavrelin::media
