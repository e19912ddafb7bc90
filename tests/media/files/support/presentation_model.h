#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrelin::mediatests {

// When a movie shows each of its samples, worked out from its boxes alone as
// ISO/IEC 14496-12 lays it down: decode times from `stts` and from the
// fragments (`tfdt` where there is one, else where the previous samples end),
// composition offsets from `ctts` and `trun`, then the edit list (without
// one, the media time is the movie time). No reader's guess is involved:
// ffprobe's start_time and first/last packet durations are known to be read
// otherwise on fragmented sources.

struct PresentedSample {
    std::uint64_t size = 0;
    std::uint64_t dataHash = 0;            // FNV-1a of the sample's bytes, 0 when they are not all in the file
    std::int64_t decodeTime = 0;           // in the media's time scale
    std::int64_t compositionTime = 0;      // decode time + composition offset
    std::uint32_t duration = 0;
    std::optional<double> presentedAt;     // seconds of movie time; none when no edit shows it
};

struct PresentedTrack {
    std::uint32_t id = 0;
    std::string handler;                   // "vide", "soun", ...
    std::uint32_t mediaTimescale = 0;
    std::uint64_t mediaDuration = 0;       // as `mdhd` says
    std::vector<PresentedSample> samples;  // in decode order
};

struct Presentation {
    std::uint32_t movieTimescale = 0;
    std::vector<PresentedTrack> tracks;    // in `trak` order
};

// Reads `file` (a QuickTime movie or an MP4, fragmented or not). Nothing, with
// `why`, when its boxes cannot be followed.
std::optional<Presentation> presentationOf(const std::filesystem::path& file, std::string& why);

struct PresentationCompare {
    // The output's FLAC frames stand for the source's PCM samples: compare
    // the sound tracks by their time alone (when each second of it is shown).
    bool soundAsTimeOnly = false;
    // So many samples per track may be shown at another time (those that a
    // fragment stepping back makes end sooner).
    std::size_t movedSamplesAllowed = 0;
};

// Every difference between how `source` and `output` show their samples: the
// same tracks, the same samples (sizes and bytes), each shown or not alike and
// at the same time within one tick of the output's movie time scale. Empty when
// they present alike.
std::vector<std::string> presentationDifferences(const Presentation& source, const Presentation& output,
                                                 const PresentationCompare& how = {});

}  // namespace tavrelin::mediatests
