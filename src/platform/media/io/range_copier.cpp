#include "platform/media/io/range_copier.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/media/io/errno_text.h"

namespace tavrelin::media {
namespace {

constexpr std::uint64_t PieceSize = 64ull << 20;   // between checks for cancel
constexpr std::size_t BufferSize = 1u << 20;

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
    // The unaligned head goes on its own, so that every later piece starts on
    // a block boundary (extent sharing needs aligned offsets and lengths).
    CancelCheck cancel(cancelled_);
    std::uint64_t head = (blockSize_ - sourceOffset % blockSize_) % blockSize_;
    while (length > 0) {
        if (cancel.requested()) return cancelled();
        const std::uint64_t piece = std::min(length, head ? head : PieceSize);
        head = 0;
        if (auto done = copyPiece(sourceOffset, outputOffset, piece); !done) return done;
        sourceOffset += piece;
        outputOffset += piece;
        length -= piece;
        if (copied_) copied_(piece);
    }
    return {};
}

Result<void> RangeCopier::copyPiece(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length) {
    while (length > 0 && kernelCopy_) {
        loff_t in = loff_t(sourceOffset), out = loff_t(outputOffset);
        const ssize_t n = ::copy_file_range(sourceFd_, &in, outputFd_, &out, std::size_t(length), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
                kernelCopy_ = false;
                break;
            }
            return ioFailure(errno);
        }
        if (n == 0) return sourceEnded();
        sourceOffset += std::uint64_t(n);
        outputOffset += std::uint64_t(n);
        length -= std::uint64_t(n);
    }
    if (length > 0 && buffer_.empty()) buffer_.resize(BufferSize);
    while (length > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(length, buffer_.size()));
        const ssize_t n = ::pread(sourceFd_, buffer_.data(), want, off_t(sourceOffset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ioFailure(errno);
        }
        if (n == 0) return sourceEnded();
        std::size_t written = 0;
        while (written < std::size_t(n)) {
            const ssize_t w =
                ::pwrite(outputFd_, buffer_.data() + written, std::size_t(n) - written, off_t(outputOffset + written));
            if (w < 0) {
                if (errno == EINTR) continue;
                return ioFailure(errno);
            }
            written += std::size_t(w);
        }
        sourceOffset += std::uint64_t(n);
        outputOffset += std::uint64_t(n);
        length -= std::uint64_t(n);
    }
    return {};
}

}  // namespace tavrelin::media
