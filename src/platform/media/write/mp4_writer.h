#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/media/layout/mp4_layout.h"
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

// Everything a conversion decides before it writes a byte: the header built
// with `items`, laid out on `blockSize` and read back as the source
// (output_verifier.h). A movie this accepts is written by `writeMp4` without
// a further check; a dry run stops here. `cancelled` is honoured while the
// metadata is built.
Result<Mp4Layout> planMp4(const Movie& movie, const std::vector<MetadataItem>& items, std::uint64_t blockSize,
                          const std::atomic<bool>* cancelled = nullptr);

// Writes a planned output into `outputFd` (empty, positioned nowhere in
// particular: all writes are positional): the laid-out header, kept top-level
// boxes and the sample data, each byte copied once from `sourceFd`.
// `control.cancelled` is honoured while data is copied; `control.blockSize`
// must be the one the layout was planned on.
Result<void> writeMp4(const Mp4Layout& layout, int sourceFd, int outputFd, const WriteControl& control);

// `planMp4`, then `writeMp4`.
Result<void> writeMp4(const Movie& movie, int sourceFd, int outputFd, const std::vector<MetadataItem>& items,
                      const WriteControl& control);

}  // namespace tavrelin::media
