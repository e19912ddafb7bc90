#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrelin::media {

// How far the times in movie fragments may stray before the movie is taken
// for damaged. Recorders write each fragment's decode time (`tfdt`) where
// the previous fragment ends, within a sample or so, start their first
// fragment at or near 0, and shift frames by a few frame durations at most
// for B-frames. A damaged byte in one of these fields makes a 4-second
// movie last days; these bounds are far beyond what any recording needs.
inline constexpr std::uint64_t MaxFragmentGapSeconds = 3600;       // a later tfdt past the previous end
inline constexpr std::uint64_t MaxFragmentOverlapSeconds = 1;      // a later tfdt before the previous end
inline constexpr std::uint64_t MaxFirstFragmentStartSeconds = 86400;  // the first tfdt
// A composition offset may reach the larger of these: so many seconds, or
// so many times the longest sample duration of its track so far (a slow
// time-lapse with B-frames has offsets of several seconds).
inline constexpr std::uint64_t CompositionOffsetSeconds = 10;
inline constexpr std::uint64_t CompositionOffsetInDurations = 32;

// Why a fragment of track `track` (1-based) that decodes from `time` is
// refused, as a clause; nothing when it is plausible. `previousEnd` is where
// the track's samples so far end, absent before its first sample;
// `timescale` is its media's.
std::optional<std::string> implausibleDecodeTime(std::uint64_t time, std::optional<std::uint64_t> previousEnd,
                                                 std::uint32_t timescale, std::size_t track);

// Whether a composition offset is beyond what a track whose longest sample
// lasts `longestDuration` can have.
bool implausibleCompositionOffset(std::int64_t offset, std::uint32_t longestDuration, std::uint32_t timescale);

}  // namespace tavrelin::media
