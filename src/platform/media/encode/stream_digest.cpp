/*
 * Computes the MD5 of a PCM track's samples in FLAC's byte layout, reading the source through a
 * PcmReader in pieces of about 1 MiB. The work runs either on a thread that start launches or,
 * failing that, inside result(). The worker stores its outcome in result_ under mutex_; result()
 * joins the thread first, then computes only if nothing was stored. The destructor raises stop_
 * before joining, so a running computation ends early.
 */
#include "platform/media/encode/stream_digest.h"

#include <algorithm>
#include <system_error>

#include "platform/media/encode/md5.h"
#include "platform/media/encode/pcm_samples.h"
#include "platform/media/io/guarded.h"

namespace tavrelin::media {
namespace {

// Source bytes read and digested at a time.
constexpr std::uint64_t PieceBytes = 1024 * 1024;

}  // namespace

// chunks_ is declared before reader_, so it is filled first. The reader keeps a reference to it,
// so it must get this member and not the moved-from parameter.
StreamDigest::StreamDigest(int fd, const PcmFormat& format, std::vector<PcmChunk> chunks,
                           const std::atomic<bool>* cancelled)
    : chunks_(std::move(chunks)), reader_(fd, format, chunks_), cancelled_(cancelled) {}

std::shared_ptr<StreamDigest> StreamDigest::start(int fd, const PcmFormat& format, std::vector<PcmChunk> chunks,
                                                  const std::atomic<bool>* cancelled, bool onThread) {
    std::shared_ptr<StreamDigest> self(new StreamDigest(fd, format, std::move(chunks), cancelled));
    if (onThread) {
        try {
            StreamDigest* digest = self.get();
            // A raw pointer is enough here because the destructor joins the thread before any
            // member is destroyed.
            self->thread_ = std::thread([digest] {
                auto computed = guarded([digest] { return digest->compute(); });
                std::lock_guard lock(digest->mutex_);
                digest->result_.emplace(std::move(computed));
            });
        } catch (const std::system_error&) {
            // Computed by result() instead.
        }
    }
    return self;
}

StreamDigest::~StreamDigest() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

Result<StreamDigest::Digest> StreamDigest::result() {
    // Once joined, the worker no longer touches result_. Later calls return the stored result
    // without computing again.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    if (!result_) result_.emplace(compute());
    return *result_;
}

Result<StreamDigest::Digest> StreamDigest::compute() const {
    const PcmFormat& format = reader_.format();
    // Where the source stores samples as the digest takes them (signed,
    // little-endian, in as many bytes as the depth needs), its bytes are
    // digested as they are.
    const bool asStored = format.isSigned && !format.bigEndian && format.bytesPerSample == (format.bitsPerSample + 7) / 8;
    // For example, stereo 24-bit at 6 bytes per frame gives 1048576 / 6 = 174762 frames per piece.
    // The max keeps at least one frame per piece when a frame is larger than 1 MiB.
    const std::uint64_t piece = std::max<std::uint64_t>(1, PieceBytes / format.bytesPerFrame());
    Md5 md5;
    std::vector<std::uint8_t> bytes, converted;
    std::vector<std::int32_t> samples;
    for (std::uint64_t done = 0; done < reader_.totalFrames();) {
        // Checked before every piece, so a cancel waits at most one piece's read.
        if ((cancelled_ && cancelled_->load()) || stop_.load()) return cancelled();
        // The last piece takes what remains: 400000 frames are read as 174762, 174762 and 50476.
        const std::uint64_t frames = std::min(piece, reader_.totalFrames() - done);
        if (asStored) {
            if (auto read = reader_.readBytes(done, frames, bytes); !read) return read.failure();
            md5.add(bytes);
        } else {
            if (auto read = reader_.read(done, frames, bytes, samples); !read) return read.failure();
            // Cleared because appendMd5Bytes appends rather than overwrites.
            converted.clear();
            appendMd5Bytes(format, samples, converted);
            md5.add(converted);
        }
        done += frames;
    }
    // A track with no frames skips the loop and yields the digest of no bytes.
    return md5.finish();
}

}  // namespace tavrelin::media
