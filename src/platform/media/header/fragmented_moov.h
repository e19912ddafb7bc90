#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/media/header/moov_builder.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

// What the output `moov` of a fragmented movie gets anew: the movie, track
// and media durations come from the samples (the source's headers were
// written before any sample existed), and each track's sample tables from its
// fragments.

// Source sample-table boxes that describe no sample of a fragmented movie
// (its tables are empty; the samples are in the fragments): replaced by the
// tables built from the fragments, or dropped.
bool replacedForFragments(FourCC stblChild);

// The tables built from the track's fragments, ready to follow its `stsd`:
// stts, ctts, stss, stsz, stsc and the chunk offsets, which are registered
// in `build` (in track order, as the layout expects).
std::vector<OutBox> fragmentSampleTables(const Track& track, MovieBuild& build);

struct FragmentedTrackHeaders {
    OutBox tkhd;
    std::vector<std::uint8_t> mdhdPayload;  // still to be translated like any `mdhd`
    std::optional<OutBox> edts;
};
struct FragmentedHeaders {
    OutBox mvhd;
    std::vector<FragmentedTrackHeaders> tracks;  // in track order
};

// Durations: `mdhd` the sum of the sample durations, `tkhd` the sum of its
// edits (or the media duration in the movie's time scale), `mvhd` the longest
// track. Every sample is shown when the source shows it. A track without
// edits of its own shows each sample at its composition time: when its first
// frame shown is past 0 (a first fragment that starts late, `tfdt`, and the
// composition delay of B-frames) it gets an empty edit of that lead-in, then
// an edit that enters the media at its first frame shown and lasts until its
// last one ends. A track with edits of its own keeps them, moved to the
// samples' new origin; one that runs "to the end" (duration 0) lasts until
// the last frame shown ends. When a late first fragment cannot be said
// exactly in the movie's time scale, the movie gets a finer one (a common
// multiple of the time scales), so readers place every sample where the
// source put it.
// Versions grow to 1 where a value no longer fits 32 bits.
Result<FragmentedHeaders> rebuildFragmentedHeaders(const Movie& movie);

}  // namespace tavrelin::media
