#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/media/encode/flac_encoder.h"
#include "platform/media/encode/pcm_reader.h"

namespace tavrelin::media {

struct EncodeControl {
    const std::atomic<bool>* cancelled = nullptr;
    // Called with the source bytes encoded since the last call.
    std::function<void(std::uint64_t)> progress;
    // Threads to encode on; 0: workThreads().
    unsigned threads = 0;
    // Whether the stream's MD5 is wanted (not for a dry run).
    bool digest = true;
};

// The PCM bytes of one stretch, rounded down to whole blocks (at least one):
// small enough that the stretches in flight stay a few MiB, large enough
// that starting an encoder costs nothing measurable.
inline constexpr std::uint64_t StretchPcmBytes = 512 * 1024;

// Encodes every frame `pcm` holds as one FLAC stream. libFLAC encodes on one
// thread, so the samples are cut into stretches of whole blocks, each
// encoded by an encoder of its own on its own thread, and the frames are
// renumbered and handed to `sink` in order, as from one encoder. Where the
// stretches begin depends only on the format, so the frames are the same
// whatever the number of threads. Returns the stream's STREAMINFO with the
// frame sizes and total of the whole stream and its MD5 left 0, to be filled
// in from a StreamDigest. Fails as cancelled, with the source's or the
// sink's failure, or when an encoder fails.
Result<FlacStreamInfo> encodeFlacInStretches(const PcmReader& pcm, const FlacEncoder::FrameSink& sink,
                                             const EncodeControl& control);

}  // namespace tavrelin::media
