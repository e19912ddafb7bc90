#include "platform/media/layout/mp4_layout.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/media/boxes/box_kinds.h"
#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {
namespace {

// Top-level boxes not copied as they are: those the box kinds drop, and
// those made anew (ftyp, moov, mdat).
bool droppedTopLevel(FourCC type) {
    const BoxKind* kind = boxKind(type, TopLevel);
    return kind && kind->parent == TopLevel && kind->output != BoxOutput::Copy;
}

struct SpanPlan {
    std::uint64_t begin = UINT64_MAX;
    std::uint64_t end = 0;
};

}  // namespace

std::vector<std::uint8_t> buildFileType(const MovieBuild& build) {
    std::vector<FourCC> brands{FourCC("isom"), FourCC("iso2")};
    if (build.hasAvc) brands.push_back(FourCC("avc1"));
    if (build.hasIso4Features) brands.push_back(FourCC("iso4"));
    if (build.hasDolbyVision) brands.push_back(FourCC("dby1"));
    brands.push_back(FourCC("mp41"));
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    w.u32(std::uint32_t(16 + 4 * brands.size()));
    w.fourcc(FourCC("ftyp"));
    w.fourcc(FourCC("isom"));
    w.u32(512);
    for (auto brand : brands) w.fourcc(brand);
    return out;
}

namespace {

// Which source mdat holds each chunk, and the span each mdat contributes.
struct ChunkAssignment {
    std::vector<SpanPlan> spans;                  // per source mdat
    std::vector<std::vector<std::size_t>> owner;  // per track and chunk: its mdat, or SIZE_MAX (no bytes)
};

// The ranges come in file order without overlapping, so the one that can
// hold a chunk is the last that begins at or before it. Only the last range
// can be cut off (reading stops there).
Result<ChunkAssignment> assignChunks(const Movie& movie) {
    const auto& ranges = movie.mediaData;
    ChunkAssignment assigned;
    assigned.spans.resize(ranges.size());
    assigned.owner.resize(movie.tracks.size());
    const bool lastCutOff = !ranges.empty() && ranges.back().truncated;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        const auto& chunks = movie.tracks[t].chunks;
        auto& owner = assigned.owner[t];
        owner.resize(chunks.offsets.size(), SIZE_MAX);
        for (std::size_t i = 0; i < chunks.offsets.size(); ++i) {
            const std::uint64_t start = chunks.offsets[i], size = chunks.sizes[i];
            const auto after = std::upper_bound(ranges.begin(), ranges.end(), start,
                                                [](std::uint64_t at, const MediaDataRange& r) { return at < r.begin; });
            if (after != ranges.begin()) {
                const std::size_t m = std::size_t(after - ranges.begin()) - 1;
                const auto& r = ranges[m];
                if (start <= r.end && size <= r.end - start) {
                    owner[i] = m;
                    if (size > 0) {
                        auto& span = assigned.spans[m];
                        span.begin = std::min(span.begin, start);
                        span.end = std::max(span.end, start + size);
                    }
                }
            }
            if (owner[i] != SIZE_MAX || size == 0) continue;
            if (lastCutOff && start >= ranges.back().begin) return unreadable("the media data is truncated");
            return unreadable("a chunk of track " + std::to_string(t + 1) + " lies outside the media data");
        }
    }
    return assigned;
}

// Places the boxes and the media spans, and shifts every chunk offset of
// `build` to its output position; a table that no longer fits 32 bits
// becomes `co64`, which grows the header, so this repeats until nothing
// grows. Returns where each source mdat's span begins in the output.
std::vector<std::uint64_t> placeUntilStable(const Movie& movie, MovieBuild& build, const ChunkAssignment& assigned,
                                            std::uint64_t headerBoxesSize, std::uint64_t blockSize,
                                            Mp4Layout& layout) {
    const auto& spans = assigned.spans;
    std::vector<std::uint64_t> outputBegin(spans.size(), 0);
    for (;;) {
        const std::uint64_t afterBoxes = headerBoxesSize + build.moov.size();
        std::uint64_t padding = 0;
        for (const auto& span : spans) {
            if (span.begin >= span.end) continue;
            const std::uint64_t payloadAt = afterBoxes + layout.mediaDataHeaderSize;
            padding = (span.begin % blockSize + blockSize - payloadAt % blockSize) % blockSize;
            // A `free` box needs eight bytes; a tiny block size may take more than one step.
            while (padding > 0 && padding < 8) padding += blockSize;
            break;
        }
        layout.paddingOffset = afterBoxes;
        layout.paddingSize = padding;
        layout.mediaDataOffset = afterBoxes + padding;
        std::uint64_t at = layout.mediaDataOffset + layout.mediaDataHeaderSize;
        for (std::size_t m = 0; m < spans.size(); ++m) {
            outputBegin[m] = at;
            if (spans[m].begin < spans[m].end) at += spans[m].end - spans[m].begin;
        }
        layout.totalSize = at;

        for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
            auto& table = *build.chunkOffsets[t];
            const auto& source = table.sourceOffsets();
            for (std::size_t i = 0; i < source.size(); ++i) {
                const std::size_t m = assigned.owner[t][i];
                if (m == SIZE_MAX) {
                    table.setOffset(i, layout.mediaDataOffset + layout.mediaDataHeaderSize);
                    continue;
                }
                const auto& span = spans[m];
                const std::uint64_t inSpan =
                    span.begin < span.end ? std::clamp(source[i], span.begin, span.end) - span.begin : 0;
                table.setOffset(i, outputBegin[m] + inSpan);
            }
        }
        bool grew = false;
        for (auto& table : build.chunkOffsets) grew = table->promoteIfNeeded() || grew;
        if (!grew) return outputBegin;
    }
}

// ftyp + moov as bytes, and the source ranges copied after them.
Result<void> serialise(const Movie& movie, const MovieBuild& build, const ChunkAssignment& assigned,
                       const std::vector<std::uint64_t>& outputBegin, const std::vector<std::uint8_t>& ftyp,
                       Mp4Layout& layout) {
    layout.header.reserve(ftyp.size() + build.moov.size());
    layout.header = ftyp;
    build.moov.write(layout.header);
    if (layout.header.size() != ftyp.size() + build.moov.size())
        return Failure{FailureKind::IO, "The movie header could not be laid out."};

    std::uint64_t at = layout.header.size();
    for (const auto& box : movie.topLevel) {
        if (droppedTopLevel(box.type)) continue;
        layout.keptBoxes.push_back({box.offset, box.size, at});
        at += box.size;
    }
    const auto& spans = assigned.spans;
    for (std::size_t m = 0; m < spans.size(); ++m)
        if (spans[m].begin < spans[m].end)
            layout.mediaSpans.push_back({spans[m].begin, spans[m].end - spans[m].begin, outputBegin[m]});
    return {};
}

}  // namespace

Result<Mp4Layout> layOut(const Movie& movie, MovieBuild& build, std::uint64_t blockSize) {
    if (blockSize == 0) blockSize = 4096;
    auto assigned = assignChunks(movie);
    if (!assigned) return assigned.failure();

    Mp4Layout layout;
    std::uint64_t payloadSize = 0;
    for (const auto& span : assigned->spans)
        if (span.begin < span.end) payloadSize += span.end - span.begin;
    layout.mediaDataHeaderSize = payloadSize > 0xFFFFFFFFull - 8 ? 16 : 8;

    std::uint64_t keptSize = 0;
    for (const auto& box : movie.topLevel)
        if (!droppedTopLevel(box.type)) keptSize += box.size;

    const auto ftyp = buildFileType(build);
    const auto outputBegin = placeUntilStable(movie, build, *assigned, ftyp.size() + keptSize, blockSize, layout);
    if (auto serialised = serialise(movie, build, *assigned, outputBegin, ftyp, layout); !serialised)
        return serialised.failure();
    return layout;
}

}  // namespace tavrelin::media
