#include "platform/media/write/conversion.h"

#include <algorithm>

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

Result<Conversion> planConversion(ConversionRequest request) {
    Conversion conversion;
    auto movie = readMovie(*request.source, ReadScope::Everything, request.cancelled);
    if (!movie) return movie.failure();
    conversion.movie = std::move(*movie);
    const Movie& source = *conversion.movie;
    if (auto why = incompatibilityOf(source, request.pcm)) return *why;

    // Read even when items were handed over: damaged metadata boxes make the
    // movie unreadable for other players, so it is refused here, before
    // anything is written.
    auto sourceItems = readMetadata(source);
    if (!sourceItems) return sourceItems.failure();
    const std::vector<MetadataItem> items = request.items ? std::move(*request.items) : std::move(*sourceItems);

    conversion.blockSize = alignmentUnit(source, request.outputBlockSize);
    CountingSink nowhere;
    FlacEncoding encoding;
    encoding.sourceFd = request.sourceFd;
    encoding.sink = &nowhere;
    encoding.digest = request.digest;
    encoding.progress = std::move(request.encodingProgress);
    if (request.flacSink && std::ranges::any_of(source.tracks, [](const Track& t) { return isStoredAsFlac(t); })) {
        auto sink = request.flacSink();
        if (!sink) return sink.failure();
        if (*sink) encoding.sink = *sink;
    }
    auto plan = planMp4(source, items, conversion.blockSize, request.cancelled, &encoding);
    if (!plan) return plan.failure();
    conversion.plan = std::move(*plan);
    return conversion;
}

}  // namespace tavrelin::media
