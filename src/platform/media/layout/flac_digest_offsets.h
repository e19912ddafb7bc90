#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/encode/flac_track.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// Where in a laid-out header (ftyp + moov, from offset 0 of the output) the
// STREAMINFO MD5 of each track in `flac` lies: the last 16 bytes of its
// `fLaC` entry, which ends with the `dfLa` holding the track's STREAMINFO.
// The header is written with the MD5s still 0 and they are filled in once
// known (stream_digest.h). Found by reading the header back with the
// engine's reader; fails when an entry does not end as it must.
Result<std::vector<std::uint64_t>> flacDigestOffsets(std::span<const std::uint8_t> header,
                                                     std::span<const FlacTrack> flac);

}  // namespace tavrelin::media
