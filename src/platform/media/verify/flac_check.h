#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/media/encode/flac_track.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// After the output is written, before it gets its name: reads the FLAC
// frames of `flac` back from `outputFd` (chunk by chunk at `chunkOffsets`,
// the output's offsets) and decodes them with libFLAC behind the track's
// STREAMINFO. Holds only when every MP4 sample is exactly one FLAC frame
// whose CRCs hold, the frames decode to the track's number of PCM frames,
// and the MD5 of the decoded samples equals STREAMINFO's, which the encoder
// computed over the samples read from the source: so the output decodes to
// the source's samples. Fails with FailureKind::IO ("… so it was not saved.")
// or as cancelled.
Result<void> checkFlacTrack(int outputFd, const FlacTrack& flac, const std::vector<std::uint64_t>& chunkOffsets,
                            const std::atomic<bool>* cancelled);

}  // namespace tavrelin::media
