#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/metadata_item.h"
#include "platform/media/moov_builder.h"
#include "platform/media/movie.h"
#include "platform/media/mp4_layout.h"
#include "platform/media/result.h"

namespace tavrelin::media {

// What a conversion must keep of one track, as its sample tables say.
struct TrackSummary {
    FourCC handlerType;
    std::uint64_t sampleCount = 0;     // `stsz` / `stz2`
    std::uint64_t sampleBytes = 0;     // the sample sizes summed
    std::uint64_t sampleDuration = 0;  // the `stts` deltas summed, modulo 2^64
    std::uint32_t timescale = 0;       // `mdhd`; 0 without one
    std::uint64_t mediaDuration = 0;   // `mdhd`
    std::vector<std::uint8_t> editList;  // the `edts` box, header included; empty without one
    std::vector<std::vector<std::uint8_t>> sampleDescriptions;  // each entry whole

    friend bool operator==(const TrackSummary&, const TrackSummary&) = default;
};

// The summary of a track of `movie`, read with ReadScope::Everything. The
// same function serves the source and the read-back output, so a track's
// figures are compared with themselves, not with two readings of them.
TrackSummary summarizeTrack(const Movie& movie, const Track& track);

// Before the output gets its name: reads its header (`layout.header`, ftyp +
// moov, final once laid out) back with the engine's own reader and checks it
// against the source — the same tracks, each with the source's summary and
// the sample entries `build` made for it, every chunk where its source bytes
// are copied, the movie header unchanged, and exactly the movie-level
// metadata items of `items` that are written back (per format, in order).
// A header the reader refuses fails as MediaErrorUnreadable with the
// reader's clause (a carried box other readers refuse too); a difference
// fails as MediaErrorIO with a sentence naming it.
Result<void> verifyOutput(const Movie& source, const MovieBuild& build, const Mp4Layout& layout,
                          const std::vector<MetadataItem>& items);

}  // namespace tavrelin::media
