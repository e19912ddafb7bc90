/*
 * Reads PCM frames by their index in the whole track, though the track's frames lie in separate
 * chunks of the source file, and converts them to 32-bit samples. The constructor builds starts_,
 * holding each chunk's first frame index plus a final total. readBytes searches starts_ to find
 * where a range begins, then reads chunk by chunk.
 */
#include "platform/media/encode/pcm_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/media/encode/pcm_samples.h"
#include "platform/media/io/errno_text.h"

namespace tavrelin::media {
namespace {

Result<void> readFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread leaves the descriptor's file position alone, so several stretches can read the
        // same fd at once; short reads are continued by the loop.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure{FailureKind::IO, errnoText(errno)};
        }
        // A read of 0 bytes means the file ended before the range was filled.
        if (n == 0) return Failure{FailureKind::IO, "The source file ended before all of its media data could be read."};
        done += std::size_t(n);
    }
    return {};
}

}  // namespace

PcmReader::PcmReader(int fd, const PcmFormat& format, const std::vector<PcmChunk>& chunks)
    : fd_(fd), format_(format), chunks_(chunks) {
    starts_.reserve(chunks.size() + 1);
    std::uint64_t frames = 0;
    for (const auto& chunk : chunks) {
        starts_.push_back(frames);
        frames += chunk.frames;
    }
    starts_.push_back(frames);
}

Result<void> PcmReader::read(std::uint64_t first, std::uint64_t count, std::vector<std::uint8_t>& bytes,
                             std::vector<std::int32_t>& samples) const {
    if (auto read = readBytes(first, count, bytes); !read) return read;
    samples.resize(std::size_t(count * format_.channels));
    pcmToSamples(format_, bytes, samples.data());
    return {};
}

Result<void> PcmReader::readBytes(std::uint64_t first, std::uint64_t count, std::vector<std::uint8_t>& bytes) const {
    // Written so that first + count cannot wrap.
    if (first > totalFrames() || count > totalFrames() - first)
        return Failure{FailureKind::IO, "The PCM audio does not hold the frames asked for."};
    const std::uint64_t frameBytes = format_.bytesPerFrame();
    bytes.resize(std::size_t(count * frameBytes));
    // The chunk holding `first`: the last that starts at or before it.
    std::size_t chunk = std::size_t(std::upper_bound(starts_.begin(), starts_.end() - 1, first) - starts_.begin());
    chunk = chunk == 0 ? 0 : chunk - 1;
    std::uint64_t frame = first, filled = 0;
    while (filled < count) {
        while (chunk < chunks_.size() && frame >= starts_[chunk + 1]) ++chunk;
        const std::uint64_t inChunk = frame - starts_[chunk];
        const std::uint64_t take = std::min(count - filled, chunks_[chunk].frames - inChunk);
        auto read = readFully(fd_, chunks_[chunk].offset + inChunk * frameBytes,
                              std::span(bytes).subspan(std::size_t(filled * frameBytes), std::size_t(take * frameBytes)));
        if (!read) return read;
        filled += take;
        frame += take;
    }
    return {};
}

}  // namespace tavrelin::media
