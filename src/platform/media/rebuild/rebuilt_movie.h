#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/source/movie.h"

namespace tavrelin::media {

// The sentence for a recording that stopped before its index was written.
inline constexpr const char* InterruptedRecordingReason = "The recording was interrupted before its index was written.";

// A file that holds media data but no `moov`: a recording stopped (power
// lost, card pulled) before its index was written.
struct InterruptedRecording {
    std::vector<BoxHeader> topLevel;           // the boxes before and between the media data
    std::vector<MediaDataRange> mediaData;     // ending at the file's end where a size was never written
};

// Nothing when `source` is not such a file (it has a `moov`, no media data,
// or does not begin with a box that opens a movie file).
Result<std::optional<InterruptedRecording>> interruptedRecording(const ByteSource& source);

// What a rebuild found, for the job's detail.
struct RebuildSummary {
    double videoSeconds = 0;
    double soundSeconds = 0;
    bool hasSound = false;
    // Bytes that fit nothing, as seconds of the recording at its mean rate.
    double lostSeconds = 0;
    std::uint64_t lostBytes = 0;
    std::uint64_t videoSamples = 0;
    std::uint64_t soundSamples = 0;
    // The reference's tracks that could not be rebuilt, named for people
    // ("the timecode track").
    std::vector<std::string> leftOut;
};

struct RebuiltMovie {
    std::unique_ptr<Movie> movie;
    RebuildSummary summary;
};

// Rebuilds the index of `recording` (in `source`) from `reference`, a movie
// recorded by the same device with the same settings (read whole, from
// `referenceSource`): its sample descriptions, track layout, time scales,
// edits and handlers, the samples found in the recording. The movie that
// comes out reads like any other and is converted the same way. Fails as
// incompatible, with a sentence, when the reference does not fit.
Result<RebuiltMovie> rebuildMovie(const ByteSource& source, const InterruptedRecording& recording,
                                  const Movie& reference, const ByteSource& referenceSource,
                                  const std::atomic<bool>* cancelFlag = nullptr,
                                  const std::function<void(double)>& progress = {});

}  // namespace tavrelin::media
