#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Copies byte ranges from one file to another. A range whose source and
// output offsets agree modulo the block size goes through the kernel:
// copy_file_range in large pieces that start on the block grid (looping on
// short copies; the file system may share extents). Any other range (the
// sample data of every fragment after the first, whose headers are left out)
// goes through a fixed buffer in pieces that start on the output's grid,
// because the kernel's copy cuts such a range into small, unaligned page-cache
// writes that are slow to copy and to flush. Write-back of what was written
// is started as the copy goes, so the final flush has little left to do.
// Memory use does not depend on the sizes copied.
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
    Result<void> copyInKernel(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length);
    Result<void> copyThroughBuffer(std::uint64_t sourceOffset, std::uint64_t outputOffset, std::uint64_t length);
    void written(std::uint64_t outputOffset, std::uint64_t length);

    int sourceFd_;
    int outputFd_;
    std::uint64_t blockSize_;
    const std::atomic<bool>* cancelled_;
    std::function<void(std::uint64_t)> copied_;
    bool kernelCopy_ = true;
    std::vector<std::uint8_t> buffer_;
    // Output bytes written since write-back was last started.
    std::uint64_t unflushedBegin_ = 0;
    std::uint64_t unflushedEnd_ = 0;
};

}  // namespace tavrelin::media
