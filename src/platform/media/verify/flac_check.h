#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/media/encode/flac_track.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// After the output is written, before it gets its name: reads the FLAC
// frames of `flac` back from `outputFd` (chunk by chunk at `chunkOffsets`,
// the output's offsets), decodes them with libFLAC behind the track's
// STREAMINFO and compares every decoded sample with the source's, read
// again from `sourceFd`. Holds only when every MP4 sample is exactly one
// FLAC frame whose CRCs hold, numbered in order, each a whole block but the
// last, and the frames decode to exactly the source's samples. The frames
// are checked in stretches on `threads` threads (0: workThreads()). Fails
// with FailureKind::IO ("… so it was not saved."), with the failure to read
// either file, or as cancelled.
Result<void> checkFlacTrack(int sourceFd, int outputFd, const FlacTrack& flac,
                            const std::vector<std::uint64_t>& chunkOffsets, const std::atomic<bool>* cancelled,
                            unsigned threads = 0);

}  // namespace tavrelin::media
