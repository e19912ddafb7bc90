#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/media/metadata_item.h"
#include "platform/media/source/movie.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

struct WriteControl {
    const std::atomic<bool>* cancelled = nullptr;
    // Called with the fraction done, 0…1.
    std::function<void(double)> progress;
    std::uint64_t blockSize = 4096;
    bool kernelCopy = true;  // false: pread/pwrite only (tests)
};

// Writes `movie` as MP4 into `outputFd` (empty, positioned nowhere in
// particular: all writes are positional): the laid-out header, kept top-level
// boxes and the sample data, each byte copied once from `sourceFd`. Nothing
// is written unless the laid-out header reads back as the source
// (output_verifier.h). `control.cancelled` is honoured while the metadata is
// built and while data is copied.
Result<void> writeMp4(const Movie& movie, int sourceFd, int outputFd, const std::vector<MetadataItem>& items,
                      const WriteControl& control);

}  // namespace tavrelin::media
