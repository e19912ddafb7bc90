#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Copies byte ranges from one file to another, in the kernel where it can:
// copy_file_range in large pieces (looping on short copies; the file system
// may share extents when offsets are block aligned), else pread/pwrite through
// a fixed buffer. Memory use does not depend on the sizes copied.
class RangeCopier {
public:
    RangeCopier(int sourceFd, int outputFd, std::uint64_t blockSize, const std::atomic<bool>* cancelled,
                std::function<void(std::uint64_t)> copied);

    // Fails with FailureKind::IO (errno text, or "the source file ended early"
    // when it is shorter than the range) or FailureKind::Cancelled.
    Result<void> copy(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length);
    // Writes bytes from memory at `outputOffset`.
    Result<void> write(std::uint64_t outputOffset, const std::vector<std::uint8_t>& bytes);

    // For tests: never use copy_file_range.
    void disableKernelCopy() { kernelCopy_ = false; }

private:
    Result<void> copyPiece(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length);

    int sourceFd_;
    int outputFd_;
    std::uint64_t blockSize_;
    const std::atomic<bool>* cancelled_;
    std::function<void(std::uint64_t)> copied_;
    bool kernelCopy_ = true;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace tavrelin::media
