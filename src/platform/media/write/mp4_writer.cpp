#include "platform/media/write/mp4_writer.h"

#include "platform/media/boxes/byte_writer.h"
#include "platform/media/header/moov_builder.h"
#include "platform/media/verify/output_verifier.h"
#include "platform/media/io/range_copier.h"

namespace tavrelin::media {

Result<Mp4Layout> planMp4(const Movie& movie, const std::vector<MetadataItem>& items, std::uint64_t blockSize,
                          const std::atomic<bool>* cancelled) {
    auto build = buildMovie(movie, items, cancelled);
    if (!build) return build.failure();
    auto layout = layOut(movie, *build, blockSize);
    if (!layout) return layout.failure();
    // The header is final once laid out, so it is checked before a byte is
    // written: a refused output then costs no copying.
    if (auto verified = verifyOutput(movie, *layout, items); !verified) return verified.failure();
    return layout;
}

Result<void> writeMp4(const Mp4Layout& layout, int sourceFd, int outputFd, const WriteControl& control) {
    const std::uint64_t total = layout.totalSize;
    std::uint64_t done = 0;
    auto advance = [&](std::uint64_t bytes) {
        done += bytes;
        if (control.progress && total > 0) control.progress(double(done) / double(total));
    };
    RangeCopier copier(sourceFd, outputFd, control.blockSize, control.cancelled, advance);
    if (!control.kernelCopy) copier.disableKernelCopy();

    if (auto w = copier.write(0, layout.header); !w) return w;
    advance(layout.header.size());
    for (const auto& box : layout.keptBoxes)
        if (auto c = copier.copy(box.sourceOffset, box.outputOffset, box.length); !c) return c;

    std::vector<std::uint8_t> boxes;
    ByteWriter w(boxes);
    if (layout.paddingSize > 0) {
        w.u32(std::uint32_t(layout.paddingSize));
        w.fourcc(FourCC("free"));
        w.zeros(std::size_t(layout.paddingSize - 8));
    }
    const std::uint64_t mdatSize = layout.totalSize - layout.mediaDataOffset;
    if (layout.mediaDataHeaderSize == 16) {
        w.u32(1);
        w.fourcc(FourCC("mdat"));
        w.u64(mdatSize);
    } else {
        w.u32(std::uint32_t(mdatSize));
        w.fourcc(FourCC("mdat"));
    }
    if (auto written = copier.write(layout.paddingOffset, boxes); !written) return written;
    advance(boxes.size());

    for (const auto& span : layout.mediaSpans)
        if (auto c = copier.copy(span.sourceOffset, span.outputOffset, span.length); !c) return c;
    return {};
}

Result<void> writeMp4(const Movie& movie, int sourceFd, int outputFd, const std::vector<MetadataItem>& items,
                      const WriteControl& control) {
    auto layout = planMp4(movie, items, control.blockSize, control.cancelled);
    if (!layout) return layout.failure();
    return writeMp4(*layout, sourceFd, outputFd, control);
}

}  // namespace tavrelin::media
