#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrelin::media {

struct Movie;
struct Track;

// The fields that the movie, track and media headers (`mvhd`, `tkhd`,
// `mdhd`) share, read from a box payload: version and flags, creation and
// modification times (32 bits each in version 0, 64 in version 1), four or
// eight bytes of their own (mvhd and mdhd: the time scale; tkhd: the track
// ID and a reserved word), then the duration (32 or 64 bits) and the rest of
// the box, left as it is.
enum class TimedHeaderKind { Movie, Track, Media };

struct TimedHeader {
    TimedHeaderKind kind = TimedHeaderKind::Movie;
    std::uint8_t version = 0;  // 1: 64-bit times and duration
    std::uint32_t flags = 0;
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
    std::uint32_t timescale = 0;  // mvhd and mdhd; 0 for tkhd
    std::uint32_t trackId = 0;    // tkhd; 0 for the others
    std::uint64_t duration = 0;
    std::span<const std::uint8_t> middle;  // the bytes between the times and the duration
    std::span<const std::uint8_t> rest;    // what follows the duration (mdhd: language first)
};

// Nothing when the payload ends before the duration does. Any version other
// than 1 is read as version 0, as readers do.
std::optional<TimedHeader> readTimedHeader(std::span<const std::uint8_t> payload, TimedHeaderKind kind);

// The track's media header (`mdhd`); nothing when the track has none or it
// is truncated.
std::optional<TimedHeader> mediaHeaderOf(const Movie& movie, const Track& track);

// The payload of `header` with another duration (and, for mvhd and mdhd,
// time scale), everything else kept. Version 1 where the header had it or
// the duration needs 64 bits.
std::vector<std::uint8_t> timedHeaderPayload(const TimedHeader& header, std::uint64_t duration,
                                             std::optional<std::uint32_t> timescale = std::nullopt);

}  // namespace tavrelin::media
