#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/media/codecs/pcm_format.h"
#include "platform/media/encode/flac_stream_info.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// The compression level of every encoding (libFLAC's 0…8), chosen by
// bench/flac_level_benchmark (docs/codecs.md has the figures): level 4 gives
// the bytes of level 5 on every movie measured for a fifth less encoding
// time; it tries mid/side stereo only where it looks worth it, and level 5
// always encodes both ways.
inline constexpr unsigned FlacCompressionLevel = 4;

// libFLAC's stream encoder for one stream of samples (a track, or a stretch
// of one). Deterministic: the same samples give the same frames.
class FlacEncoder {
public:
    // Called once per frame with its bytes and its block size (samples per
    // channel). A failure stops the encoding and is returned by process/finish.
    using FrameSink = std::function<Result<void>(std::span<const std::uint8_t> frame, std::uint32_t blockSize)>;

    // `level` other than FlacCompressionLevel only for measuring;
    // `blockSize` 0 for the level's own, else one of FLAC's subset sizes.
    static Result<std::unique_ptr<FlacEncoder>> create(const PcmFormat& format, std::uint64_t totalFrames,
                                                      FrameSink sink, unsigned level = FlacCompressionLevel,
                                                      std::uint32_t blockSize = 0);
    ~FlacEncoder();
    FlacEncoder(const FlacEncoder&) = delete;
    FlacEncoder& operator=(const FlacEncoder&) = delete;

    // `samples` interleaved, `frames` per channel.
    Result<void> process(const std::int32_t* samples, std::uint32_t frames);
    // The samples per channel of every frame but the stream's last.
    std::uint32_t blockSize() const;
    // Flushes the last frame; the STREAMINFO then holds the total and the
    // frame sizes. Its MD5 is left 0 ("not computed") where libFLAC lets us
    // skip it: a stretch's digest is of no use, and the stream's is
    // computed beside the encoders (flac_stretch_encoding.h).
    Result<FlacStreamInfo> finish();

    // What libFLAC's callbacks reach.
    struct State;

private:
    FlacEncoder() = default;
    Result<void> failure(const char* during);

    std::unique_ptr<State> state_;
};

}  // namespace tavrelin::media
