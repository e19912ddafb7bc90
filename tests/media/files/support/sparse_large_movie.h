#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavrelin::mediatests {

// Rewrites a small QuickTime movie laid out as ftyp … mdat moov into one whose
// samples lie beyond 4 GiB. A timed-metadata track (`mebx`) is added whose
// `sampleCount` samples of `sampleSize` zero bytes fill the start of the media
// data; they are written as a hole, so the file is sparse and costs no disk
// space. The mdat gets a 64-bit header and every `stco` becomes a `co64`.
// A converter must carry that track (it is part of the movie), so its output
// holds chunk offsets above 4 GiB too. False with `why` on failure.
bool writeSparseLargeMovie(const std::filesystem::path& small, const std::filesystem::path& large,
                           std::uint32_t sampleCount, std::uint32_t sampleSize, std::string& why);

}  // namespace tavrelin::mediatests
