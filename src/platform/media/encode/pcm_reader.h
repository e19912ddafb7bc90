#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/codecs/pcm_format.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// One chunk of a PCM track: where its bytes lie and how many frames
// (samples per channel) they hold.
struct PcmChunk {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
};

// A PCM track's frames by number, wherever its chunks lie in the source.
// Reads only with pread, so one reader serves several threads at once.
class PcmReader {
public:
    PcmReader(int fd, const PcmFormat& format, const std::vector<PcmChunk>& chunks);

    const PcmFormat& format() const { return format_; }
    std::uint64_t totalFrames() const { return starts_.empty() ? 0 : starts_.back(); }

    // Frames [first, first + count) as FLAC takes them (pcm_samples.h),
    // interleaved, into `samples`; `bytes` is the caller's buffer for what
    // is read. Fails with an I/O failure when the source cannot be read or
    // the frames are not all there.
    Result<void> read(std::uint64_t first, std::uint64_t count, std::vector<std::uint8_t>& bytes,
                      std::vector<std::int32_t>& samples) const;
    // The same frames as the source stores them, into `bytes`.
    Result<void> readBytes(std::uint64_t first, std::uint64_t count, std::vector<std::uint8_t>& bytes) const;

private:
    int fd_;
    PcmFormat format_;
    const std::vector<PcmChunk>& chunks_;
    std::vector<std::uint64_t> starts_;  // first frame of each chunk, then the total
};

}  // namespace tavrelin::media
