#include "platform/media/write/conversion.h"

#include <algorithm>

#include "platform/media/io/source_file.h"
#include "platform/media/source/metadata_codec.h"

namespace tavrelin::media {

// Large sample data uses 64 KiB: the kernel copies pieces that start on that
// grid much faster than pieces cut across its page-cache folios, and 64 KiB
// is a multiple of every common block size, so file systems that share
// extents still can. Small files keep the block size, so their padding
// stays small.
std::uint64_t alignmentUnit(const Movie& movie, std::uint64_t blockSize) {
    constexpr std::uint64_t LargeUnit = 64 * 1024;
    constexpr std::uint64_t LargeMediaData = 16ull << 20;
    std::uint64_t mediaBytes = 0;
    for (const auto& range : movie.mediaData) mediaBytes += range.end - range.begin;
    return mediaBytes >= LargeMediaData ? std::max(blockSize, LargeUnit) : blockSize;
}

namespace {

// A recording that stopped before its index was written, rebuilt with the
// help of `referencePath`; the failure of reading it as it is when it is
// not such a recording.
Result<RebuiltMovie> rebuiltRecording(const ByteSource& source, const Failure& unread, const std::string& referencePath,
                                      const std::atomic<bool>* cancel, const std::function<void(double)>& progress) {
    auto interrupted = interruptedRecording(source);
    if (!interrupted) return interrupted.failure();
    if (!*interrupted) return unread;
    if (referencePath.empty()) return unreadable(InterruptedRecordingReason, Refusal::NoIndex);
    auto referenceFile = SourceFile::open(referencePath);
    if (!referenceFile) return incompatible("The reference movie cannot be opened.", Refusal::ReferenceMismatch);
    FileByteSource referenceSource(referenceFile->fd());
    auto reference = readMovie(referenceSource, ReadScope::Everything, cancel);
    if (!reference) {
        if (reference.failure().kind == FailureKind::Cancelled) return reference.failure();
        return incompatible("The reference movie cannot be read: " + sentenceFor(reference.failure()),
                            Refusal::ReferenceMismatch);
    }
    return rebuildMovie(source, **interrupted, **reference, referenceSource, cancel, progress);
}

}  // namespace

Result<Conversion> planConversion(ConversionRequest request) {
    Conversion conversion;
    auto movie = readMovie(*request.source, ReadScope::Everything, request.cancelled);
    if (!movie && movie.failure().kind == FailureKind::Unreadable) {
        auto recording = rebuiltRecording(*request.source, movie.failure(), request.referencePath,
                                          request.cancelled, request.findingProgress);
        if (!recording) return recording.failure();
        movie = std::move(recording->movie);
        conversion.rebuilt = std::move(recording->summary);
    }
    if (!movie) return movie.failure();
    conversion.movie = std::move(*movie);
    const Movie& source = *conversion.movie;
    // Marks `stage` done; true when the request asks for no more.
    auto done = [&](ConversionStage stage) {
        conversion.reached = stage;
        return stage == request.until;
    };
    if (done(ConversionStage::Read)) return conversion;

    if (auto why = incompatibilityOf(source, request.pcm)) return *why;
    if (done(ConversionStage::Policy)) return conversion;

    // Read even when items were handed over: damaged metadata boxes make the
    // movie unreadable for other players, so it is refused here, before
    // anything is written.
    auto sourceItems = readMetadata(source);
    if (!sourceItems) return sourceItems.failure();
    const std::vector<MetadataItem> items = request.items ? std::move(*request.items) : std::move(*sourceItems);
    if (done(ConversionStage::Metadata)) return conversion;

    auto flac = planFlac(source);
    if (!flac) return flac.failure();
    if (done(ConversionStage::FlacPlanned)) return conversion;

    conversion.blockSize = alignmentUnit(source, request.outputBlockSize);
    CountingSink nowhere;
    FlacEncoding encoding;
    encoding.sourceFd = request.sourceFd;
    encoding.sink = &nowhere;
    encoding.digest = request.digest;
    encoding.progress = std::move(request.encodingProgress);
    if (request.flacSink && !flac->empty()) {
        auto sink = request.flacSink();
        if (!sink) return sink.failure();
        if (*sink) encoding.sink = *sink;
    }
    auto plan = planMp4(source, std::move(*flac), items, conversion.blockSize, request.cancelled, &encoding);
    if (!plan) return plan.failure();
    conversion.plan = std::move(*plan);
    done(ConversionStage::Planned);
    return conversion;
}

}  // namespace tavrelin::media
