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

Result<Mp4Layout> layOut(const Movie& movie, MovieBuild& build, std::uint64_t blockSize) {
    if (blockSize == 0) blockSize = 4096;
    const auto& ranges = movie.mediaData;

    // Which source mdat holds each chunk; the span each mdat contributes.
    // The ranges come in file order without overlapping, so the one that can
    // hold a chunk is the last that begins at or before it. Only the last
    // range can be cut off (reading stops there).
    std::vector<SpanPlan> plans(ranges.size());
    std::vector<std::vector<std::size_t>> owner(movie.tracks.size());
    const bool lastCutOff = !ranges.empty() && ranges.back().truncated;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        const auto& chunks = movie.tracks[t].chunks;
        owner[t].resize(chunks.offsets.size(), SIZE_MAX);
        for (std::size_t i = 0; i < chunks.offsets.size(); ++i) {
            const std::uint64_t start = chunks.offsets[i], size = chunks.sizes[i];
            const auto after = std::upper_bound(ranges.begin(), ranges.end(), start,
                                                [](std::uint64_t at, const MediaDataRange& r) { return at < r.begin; });
            if (after != ranges.begin()) {
                const std::size_t m = std::size_t(after - ranges.begin()) - 1;
                const auto& r = ranges[m];
                if (start <= r.end && size <= r.end - start) {
                    owner[t][i] = m;
                    if (size > 0) {
                        plans[m].begin = std::min(plans[m].begin, start);
                        plans[m].end = std::max(plans[m].end, start + size);
                    }
                }
            }
            if (owner[t][i] != SIZE_MAX || size == 0) continue;
            if (lastCutOff && start >= ranges.back().begin)
                return unreadable("the media data is truncated");
            return unreadable("a chunk of track " + std::to_string(t + 1) + " lies outside the media data");
        }
    }

    Mp4Layout layout;
    std::uint64_t payloadSize = 0;
    for (const auto& plan : plans)
        if (plan.begin < plan.end) payloadSize += plan.end - plan.begin;
    layout.mediaDataHeaderSize = payloadSize > 0xFFFFFFFFull - 8 ? 16 : 8;

    std::uint64_t keptSize = 0;
    for (const auto& box : movie.topLevel)
        if (!droppedTopLevel(box.type)) keptSize += box.size;

    const auto ftyp = buildFileType(build);
    std::vector<std::uint64_t> outputBegin(ranges.size(), 0);
    for (;;) {
        const std::uint64_t moovSize = build.moov.size();
        const std::uint64_t afterBoxes = ftyp.size() + moovSize + keptSize;
        std::uint64_t padding = 0;
        for (const auto& plan : plans) {
            if (plan.begin >= plan.end) continue;
            const std::uint64_t payloadAt = afterBoxes + layout.mediaDataHeaderSize;
            padding = (plan.begin % blockSize + blockSize - payloadAt % blockSize) % blockSize;
            // A `free` box needs eight bytes; a tiny block size may take more than one step.
            while (padding > 0 && padding < 8) padding += blockSize;
            break;
        }
        layout.paddingOffset = afterBoxes;
        layout.paddingSize = padding;
        layout.mediaDataOffset = afterBoxes + padding;
        std::uint64_t at = layout.mediaDataOffset + layout.mediaDataHeaderSize;
        for (std::size_t m = 0; m < plans.size(); ++m) {
            outputBegin[m] = at;
            if (plans[m].begin < plans[m].end) at += plans[m].end - plans[m].begin;
        }
        layout.totalSize = at;

        for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
            auto& table = *build.chunkOffsets[t];
            const auto& source = table.sourceOffsets();
            for (std::size_t i = 0; i < source.size(); ++i) {
                const std::size_t m = owner[t][i];
                if (m == SIZE_MAX) {
                    table.setOffset(i, layout.mediaDataOffset + layout.mediaDataHeaderSize);
                    continue;
                }
                const auto& plan = plans[m];
                const std::uint64_t inSpan =
                    plan.begin < plan.end ? std::clamp(source[i], plan.begin, plan.end) - plan.begin : 0;
                table.setOffset(i, outputBegin[m] + inSpan);
            }
        }
        bool grew = false;
        for (auto& table : build.chunkOffsets) grew = table->promoteIfNeeded() || grew;
        if (!grew) break;
    }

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
    for (std::size_t m = 0; m < plans.size(); ++m)
        if (plans[m].begin < plans[m].end)
            layout.mediaSpans.push_back({plans[m].begin, plans[m].end - plans[m].begin, outputBegin[m]});
    return layout;
}

}  // namespace tavrelin::media
