#include "platform/media/write/mp4_writer.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/media/boxes/byte_writer.h"
#include "platform/media/header/moov_builder.h"
#include "platform/media/io/errno_text.h"
#include "platform/media/io/range_copier.h"
#include "platform/media/layout/flac_digest_offsets.h"
#include "platform/media/verify/flac_check.h"
#include "platform/media/verify/output_verifier.h"

namespace tavrelin::media {

Result<std::vector<FlacTrack>> planFlac(const Movie& movie) {
    auto flac = planFlacTracks(movie);
    if (!flac) return flac.failure();
    // A cut or misplaced chunk is found before any audio is encoded.
    if (!flac->empty())
        if (auto placed = checkChunkPlacement(movie, *flac); !placed) return placed.failure();
    return flac;
}

Result<PlannedMp4> planMp4(const Movie& movie, std::vector<FlacTrack> flac, const std::vector<MetadataItem>& items,
                           std::uint64_t blockSize, const std::atomic<bool>* cancelled, const FlacEncoding* encoding) {
    PlannedMp4 plan;
    plan.flac = std::move(flac);
    if (!plan.flac.empty()) {
        if (!encoding || !encoding->sink) return Failure{FailureKind::IO, "The PCM audio had nowhere to be encoded."};
        const double total = double(std::max<std::uint64_t>(1, pcmBytesOf(plan.flac)));
        std::uint64_t read = 0;
        EncodeControl control;
        control.cancelled = cancelled;
        control.digest = encoding->digest;
        control.progress = [&](std::uint64_t bytes) {
            read += bytes;
            if (encoding->progress) encoding->progress(double(read) / total);
        };
        if (auto encoded = encodeFlacTracks(plan.flac, encoding->sourceFd, *encoding->sink, control); !encoded)
            return encoded.failure();
    }
    auto build = buildMovie(movie, items, cancelled, plan.flac);
    if (!build) return build.failure();
    auto layout = layOut(movie, *build, blockSize, plan.flac);
    if (!layout) return layout.failure();
    // The header is final once laid out, so it is checked before a byte is
    // written: a refused output then costs no copying.
    if (auto verified = verifyOutput(movie, *layout, items, plan.flac); !verified) return verified.failure();
    if (!plan.flac.empty()) {
        auto digests = flacDigestOffsets(layout->header, plan.flac);
        if (!digests) return digests.failure();
        plan.flacDigestOffsets = std::move(*digests);
    }
    plan.layout = std::move(*layout);
    for (const auto& track : plan.flac) plan.flacChunkOffsets.push_back(build->chunkOffsets[track.track]->offsets());
    return plan;
}

namespace {

// Decodes every FLAC track back from the written output. The output's data
// is flushed to the disk meanwhile, on a thread of its own: the check reads
// the pages from the cache and the flush writes them out, so neither waits
// for the other, and the fsync before publishing finds little left to do. A
// failed flush fails the output here, since a later fsync may no longer
// report the error.
Result<void> checkFlacTracks(const PlannedMp4& plan, int sourceFd, int outputFd, const std::atomic<bool>* cancelled) {
    if (plan.flac.empty()) return {};
    int flushError = 0;
    std::thread flush;
    try {
        flush = std::thread([&] {
            int result;
            do result = ::fdatasync(outputFd);
            while (result != 0 && errno == EINTR);
            flushError = result == 0 ? 0 : errno;
        });
    } catch (const std::system_error&) {
        // No thread: the fsync before publishing flushes it all.
    }
    Result<void> checked;
    for (std::size_t i = 0; i < plan.flac.size() && checked; ++i)
        checked = checkFlacTrack(sourceFd, outputFd, plan.flac[i], plan.flacChunkOffsets[i], cancelled);
    if (flush.joinable()) flush.join();
    if (!checked) return checked;
    return flushError == 0 ? Result<void>{} : ioFailure(flushError);
}

// Puts each FLAC stream's MD5 into the written header, where it was left 0
// for the digest to finish beside the encoding and the writing.
Result<void> fillFlacDigests(const PlannedMp4& plan, RangeCopier& output) {
    for (std::size_t i = 0; i < plan.flac.size() && i < plan.flacDigestOffsets.size(); ++i) {
        if (!plan.flac[i].digest) continue;
        auto digest = plan.flac[i].digest->result();
        if (!digest) return digest.failure();
        if (auto written = output.write(plan.flacDigestOffsets[i], {digest->begin(), digest->end()}); !written)
            return written;
    }
    return {};
}

}  // namespace

Result<void> writeMp4(const PlannedMp4& plan, int sourceFd, int outputFd, const WriteControl& control,
                      int scratchFd) {
    const Mp4Layout& layout = plan.layout;
    const std::uint64_t total = layout.totalSize;
    std::uint64_t done = 0;
    auto advance = [&](std::uint64_t bytes) {
        done += bytes;
        if (control.progress && total > 0) control.progress(double(done) / double(total));
    };
    RangeCopier copier(sourceFd, outputFd, control.blockSize, control.cancelled, advance);
    RangeCopier fromScratch(scratchFd, outputFd, control.blockSize, control.cancelled, advance);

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
        if (auto c = (span.fromSink ? fromScratch : copier).copy(span.sourceOffset, span.outputOffset, span.length); !c)
            return c;

    if (auto checked = checkFlacTracks(plan, sourceFd, outputFd, control.cancelled); !checked) return checked;
    return fillFlacDigests(plan, copier);
}

}  // namespace tavrelin::media
