/*
 * Judges whether a fragment's decode time or a sample's composition offset lies too far out to
 * believe; limits given in seconds are scaled by the track's time scale into its ticks.
 */
#include "platform/media/source/fragment_timing.h"

#include <algorithm>

namespace tavrelin::media {

std::optional<std::string> implausibleDecodeTime(std::uint64_t time, std::optional<std::uint64_t> previousEnd,
                                                 std::uint32_t timescale, std::size_t track) {
    const std::string name = "track " + std::to_string(track);
    // With no previous end (the track has no samples yet), only how far the start lies from zero
    // is bounded.
    if (!previousEnd) {
        if (time > MaxFirstFragmentStartSeconds * timescale)
            return "the first fragment of " + name + " starts more than a day into the movie";
        return std::nullopt;
    }
    // Each comparison comes before its subtraction, so the unsigned difference never wraps.
    if (time > *previousEnd && time - *previousEnd > MaxFragmentGapSeconds * timescale)
        return "a fragment of " + name + " starts more than an hour after the previous one ends";
    if (time < *previousEnd && *previousEnd - time > MaxFragmentOverlapSeconds * timescale)
        return "a fragment of " + name + " starts before the previous one ends";
    return std::nullopt;
}

bool implausibleCompositionOffset(std::int64_t offset, std::uint32_t longestDuration, std::uint32_t timescale) {
    // The larger limit wins, so long frame durations widen the allowed offset.
    const std::uint64_t bound =
        std::max(CompositionOffsetSeconds * timescale, CompositionOffsetInDurations * std::uint64_t(longestDuration));
    // Negative offsets are bounded by their size, like positive ones.
    const std::uint64_t magnitude = offset < 0 ? std::uint64_t(-offset) : std::uint64_t(offset);
    return magnitude > bound;
}

}  // namespace tavrelin::media
