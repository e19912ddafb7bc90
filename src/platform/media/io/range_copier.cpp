#include "platform/media/io/range_copier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/media/io/errno_text.h"

namespace tavrelin::media {
namespace {

constexpr std::uint64_t PieceSize = 64ull << 20;   // of a kernel copy, between checks for cancel
// Data through the buffer is copied twice (into it and out of it): a buffer
// that stays in a core's cache keeps that nearly as cheap as the kernel's
// single copy; larger ones measured slower.
constexpr std::size_t BufferSize = 512u << 10;
constexpr std::uint64_t WriteBehindSize = 32ull << 20;

Failure sourceEnded() {
    return {FailureKind::IO, "The source file ended before all of its media data could be read."};
}

}  // namespace

RangeCopier::RangeCopier(int sourceFd, int outputFd, std::uint64_t blockSize, const std::atomic<bool>* cancelled,
                         std::function<void(std::uint64_t)> copied)
    : sourceFd_(sourceFd),
      outputFd_(outputFd),
      blockSize_(blockSize ? blockSize : 4096),
      cancelled_(cancelled),
      copied_(std::move(copied)) {}

Result<void> RangeCopier::write(std::uint64_t outputOffset, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(outputFd_, bytes.data() + done, bytes.size() - done, off_t(outputOffset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioFailure(errno);
        }
        done += std::size_t(n);
    }
    return {};
}

Result<void> RangeCopier::copy(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length) {
    CancelCheck cancel(cancelled_);
    const bool inKernel = kernelCopy_ && sourceOffset % blockSize_ == outputOffset % blockSize_;
    // The unaligned head goes on its own, so that every later piece starts on
    // a grid: the block grid of both files for the kernel (extent sharing
    // needs aligned offsets and lengths), the output's buffer grid otherwise
    // (each write then fills whole page-cache folios).
    const std::uint64_t unit = inKernel ? PieceSize : BufferSize;
    std::uint64_t head = inKernel ? (blockSize_ - sourceOffset % blockSize_) % blockSize_
                                  : (BufferSize - outputOffset % BufferSize) % BufferSize;
    while (length > 0) {
        if (cancel.requested()) return cancelled();
        const std::uint64_t piece = std::min(length, head ? head : unit);
        head = 0;
        auto done = inKernel && kernelCopy_ ? copyInKernel(sourceOffset, outputOffset, piece)
                                            : copyThroughBuffer(sourceOffset, outputOffset, piece);
        if (!done) return done;
        written(outputOffset, piece);
        sourceOffset += piece;
        outputOffset += piece;
        length -= piece;
        if (copied_) copied_(piece);
    }
    return {};
}

Result<void> RangeCopier::copyInKernel(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length) {
    while (length > 0) {
        loff_t in = loff_t(sourceOffset), out = loff_t(outputOffset);
        const ssize_t n = ::copy_file_range(sourceFd_, &in, outputFd_, &out, std::size_t(length), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
                kernelCopy_ = false;
                return copyThroughBuffer(sourceOffset, outputOffset, length);
            }
            return ioFailure(errno);
        }
        if (n == 0) return sourceEnded();
        sourceOffset += std::uint64_t(n);
        outputOffset += std::uint64_t(n);
        length -= std::uint64_t(n);
    }
    return {};
}

Result<void> RangeCopier::copyThroughBuffer(std::uint64_t sourceOffset, std::uint64_t outputOffset,
                                            std::uint64_t length) {
    if (length > 0 && buffer_.empty()) buffer_.resize(BufferSize);
    while (length > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(length, buffer_.size()));
        const ssize_t n = ::pread(sourceFd_, buffer_.data(), want, off_t(sourceOffset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioFailure(errno);
        }
        if (n == 0) return sourceEnded();
        std::size_t put = 0;
        while (put < std::size_t(n)) {
            const ssize_t w =
                ::pwrite(outputFd_, buffer_.data() + put, std::size_t(n) - put, off_t(outputOffset + put));
            if (w < 0) {
                if (errno == EINTR) continue;
                return ioFailure(errno);
            }
            put += std::size_t(w);
        }
        sourceOffset += std::uint64_t(n);
        outputOffset += std::uint64_t(n);
        length -= std::uint64_t(n);
    }
    return {};
}

// Starts write-back of each run of written output once it is large enough,
// without waiting for it: the disk then works while the copy goes on instead
// of all at the final flush. A failed write-back is reported by that flush,
// which is what decides whether the output is published, so the result of
// the request itself is not needed.
void RangeCopier::written(std::uint64_t outputOffset, std::uint64_t length) {
    const auto startWriteBack = [this] {
        if (unflushedEnd_ > unflushedBegin_)
            ::sync_file_range(outputFd_, off64_t(unflushedBegin_), off64_t(unflushedEnd_ - unflushedBegin_),
                              SYNC_FILE_RANGE_WRITE);
        unflushedBegin_ = unflushedEnd_;
    };
    if (outputOffset != unflushedEnd_) {
        startWriteBack();
        unflushedBegin_ = outputOffset;
    }
    unflushedEnd_ = outputOffset + length;
    if (unflushedEnd_ - unflushedBegin_ >= WriteBehindSize) startWriteBack();
}

}  // namespace tavrelin::media
