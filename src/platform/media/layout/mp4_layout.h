#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/header/moov_builder.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

// A byte range copied to the output, in output order: from the source, or
// (fromSink) from the encoded audio kept aside (flac_track.h).
struct CopySpan {
    std::uint64_t sourceOffset = 0;
    std::uint64_t length = 0;
    std::uint64_t outputOffset = 0;
    bool fromSink = false;
};

// Where everything goes in the output file:
//   ftyp, moov, kept top-level boxes (uuid, unknown), free (padding), mdat.
// The mdat payload holds, per source mdat, the span from its first chunk to
// the end of its last one, in source order; the PCM chunks of a track stored
// as FLAC are replaced in that span by the FLAC frames placed in them.
struct Mp4Layout {
    std::vector<std::uint8_t> header;     // ftyp + moov, serialized
    std::vector<CopySpan> keptBoxes;      // top-level boxes copied as they are
    std::uint64_t paddingOffset = 0;
    std::uint64_t paddingSize = 0;        // 0, or >= 8: a `free` box
    std::uint64_t mediaDataOffset = 0;    // of the mdat header
    std::uint32_t mediaDataHeaderSize = 8;
    std::vector<CopySpan> mediaSpans;
    std::uint64_t totalSize = 0;
};

// The `ftyp` of the output: major `isom`, minor 512, compatible `isom`,
// `iso2`, `avc1` (AVC present), `iso4` (ctts v1 / cslg), `dby1` (Dolby Vision),
// `mp41`. Never `qt  `.
std::vector<std::uint8_t> buildFileType(const MovieBuild& build);

// Checks that every chunk lies inside an mdat payload (a PCM track stored as
// FLAC: its PCM chunks at their byte sizes) and that no other chunk shares
// bytes with those PCM chunks. Needs nothing encoded: run before encoding.
Result<void> checkChunkPlacement(const Movie& movie, std::span<const FlacTrack> flac = {});

// Checks the chunks as checkChunkPlacement does, shifts the chunk offsets of
// `build` to their output positions (promoting tables to co64 and laying out
// again until stable) and serializes ftyp + moov. `blockSize` aligns the
// first media span with its source offset (modulo the block size) through
// the padding, so the file system may share extents. `flac` are the encoded
// tracks `build` was made with.
Result<Mp4Layout> layOut(const Movie& movie, MovieBuild& build, std::uint64_t blockSize,
                         std::span<const FlacTrack> flac = {});

}  // namespace tavrelin::media
