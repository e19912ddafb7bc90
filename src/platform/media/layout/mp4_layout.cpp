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

// A chunk's bytes in the source.
struct PlacedChunk {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

const FlacTrack* flacTrackOf(std::span<const FlacTrack> flac, std::size_t track) {
    for (const auto& f : flac)
        if (f.track == track) return &f;
    return nullptr;
}

// The chunks of a track as they lie in the source: a track stored as FLAC
// by its PCM chunks.
std::vector<PlacedChunk> placedChunksOf(const Movie& movie, std::size_t t, const FlacTrack* flac) {
    std::vector<PlacedChunk> placed;
    if (flac) {
        placed.reserve(flac->sourceChunks.size());
        for (const auto& chunk : flac->sourceChunks) placed.push_back({chunk.offset, chunk.bytes});
        return placed;
    }
    const auto& chunks = movie.tracks[t].chunks;
    placed.reserve(chunks.offsets.size());
    for (std::size_t i = 0; i < chunks.offsets.size(); ++i) placed.push_back({chunks.offsets[i], chunks.sizes[i]});
    return placed;
}

// PCM bytes that FLAC frames take the place of.
struct Replacement {
    std::uint64_t sourceOffset = 0;
    std::uint64_t length = 0;
    std::uint64_t encoded = 0;
    std::uint64_t sinkOffset = 0;
};

// Which source mdat holds each chunk, the span each mdat contributes, and
// the PCM ranges replaced by FLAC frames, in source order.
struct Placement {
    std::vector<SpanPlan> plans;
    std::vector<std::vector<PlacedChunk>> chunks;   // per track
    std::vector<std::vector<std::size_t>> owners;   // per track and chunk; SIZE_MAX: holds no bytes
    std::vector<Replacement> replacements;
    std::vector<std::int64_t> growthBefore;         // per replacement: the size change of those before it
};

Result<Placement> place(const Movie& movie, std::span<const FlacTrack> flac) {
    const auto& ranges = movie.mediaData;
    Placement p;
    p.plans.resize(ranges.size());
    p.chunks.resize(movie.tracks.size());
    p.owners.resize(movie.tracks.size());
    // The ranges come in file order without overlapping, so the one that can
    // hold a chunk is the last that begins at or before it. Only the last
    // range can be cut off (reading stops there).
    const bool lastCutOff = !ranges.empty() && ranges.back().truncated;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        const FlacTrack* asFlac = flacTrackOf(flac, t);
        p.chunks[t] = placedChunksOf(movie, t, asFlac);
        const auto& chunks = p.chunks[t];
        auto& owner = p.owners[t];
        owner.resize(chunks.size(), SIZE_MAX);
        std::uint64_t sinkAt = asFlac ? asFlac->sinkOffset : 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const std::uint64_t start = chunks[i].offset, size = chunks[i].size;
            const auto after = std::upper_bound(ranges.begin(), ranges.end(), start,
                                                [](std::uint64_t at, const MediaDataRange& r) { return at < r.begin; });
            if (after != ranges.begin()) {
                const std::size_t m = std::size_t(after - ranges.begin()) - 1;
                const auto& r = ranges[m];
                if (start <= r.end && size <= r.end - start) {
                    owner[i] = m;
                    if (size > 0) {
                        p.plans[m].begin = std::min(p.plans[m].begin, start);
                        p.plans[m].end = std::max(p.plans[m].end, start + size);
                    }
                }
            }
            if (asFlac && size > 0) {
                const std::uint64_t encoded = i < asFlac->encodedBytes.size() ? asFlac->encodedBytes[i] : 0;
                p.replacements.push_back({start, size, encoded, sinkAt});
                sinkAt += encoded;
            }
            if (owner[i] != SIZE_MAX || size == 0) continue;
            if (lastCutOff && start >= ranges.back().begin)
                return unreadable("the media data is truncated");
            return unreadable("a chunk of track " + std::to_string(t + 1) + " lies outside the media data");
        }
    }
    if (p.replacements.empty()) return p;

    // FLAC frames take the place of PCM bytes that nothing else may use.
    auto& reps = p.replacements;
    std::sort(reps.begin(), reps.end(), [](const auto& a, const auto& b) { return a.sourceOffset < b.sourceOffset; });
    const Failure shared = unreadable("the PCM audio shares its bytes with other samples");
    for (std::size_t k = 1; k < reps.size(); ++k)
        if (reps[k - 1].sourceOffset + reps[k - 1].length > reps[k].sourceOffset) return shared;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        if (flacTrackOf(flac, t)) continue;
        for (const auto& chunk : p.chunks[t]) {
            if (chunk.size == 0) continue;
            const auto next = std::upper_bound(reps.begin(), reps.end(), chunk.offset, [](std::uint64_t at, const Replacement& r) {
                return at < r.sourceOffset + r.length;
            });
            if (next != reps.end() && next->sourceOffset < chunk.offset + chunk.size) return shared;
        }
    }
    p.growthBefore.resize(reps.size() + 1, 0);
    for (std::size_t k = 0; k < reps.size(); ++k)
        p.growthBefore[k + 1] = p.growthBefore[k] + std::int64_t(reps[k].encoded) - std::int64_t(reps[k].length);
    return p;
}

// The size change of the replacements that end at or before `offset`.
std::int64_t growthBefore(const Placement& p, std::uint64_t offset) {
    const auto& reps = p.replacements;
    const auto ended = std::upper_bound(reps.begin(), reps.end(), offset, [](std::uint64_t at, const Replacement& r) {
        return at < r.sourceOffset + r.length;
    });
    return p.growthBefore.empty() ? 0 : p.growthBefore[std::size_t(ended - reps.begin())];
}

// Where the span of an mdat puts the source byte at `offset`.
std::uint64_t outputPosition(const Placement& p, const SpanPlan& plan, std::uint64_t spanOutput, std::uint64_t offset) {
    return std::uint64_t(std::int64_t(spanOutput + (offset - plan.begin)) + growthBefore(p, offset) -
                         growthBefore(p, plan.begin));
}

std::uint64_t spanOutputSize(const Placement& p, const SpanPlan& plan) {
    if (plan.begin >= plan.end) return 0;
    return std::uint64_t(std::int64_t(plan.end - plan.begin) + growthBefore(p, plan.end) - growthBefore(p, plan.begin));
}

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

Result<void> checkChunkPlacement(const Movie& movie, std::span<const FlacTrack> flac) {
    auto placement = place(movie, flac);
    if (!placement) return placement.failure();
    return {};
}

namespace {

// The chunk-offset tables of tracks stored as FLAC list only the PCM
// chunks that received frames: the owner of each entry, by source offset.
std::vector<std::vector<std::size_t>> entryOwnersOf(const Movie& movie, const Placement& p,
                                                    std::span<const FlacTrack> flac) {
    std::vector<std::vector<std::size_t>> entryOwners(movie.tracks.size());
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
        const FlacTrack* asFlac = flacTrackOf(flac, t);
        if (!asFlac) {
            entryOwners[t] = p.owners[t];
            continue;
        }
        for (std::size_t i = 0; i < asFlac->sourceChunks.size(); ++i)
            if (asFlac->encodedBytes[i] > 0) entryOwners[t].push_back(p.owners[t][i]);
    }
    return entryOwners;
}

// Places the boxes and the media spans, and shifts every chunk offset of
// `build` to its output position; a table that no longer fits 32 bits
// becomes `co64`, which grows the header, so this repeats until nothing
// grows. Returns where each source mdat's span begins in the output.
Result<std::vector<std::uint64_t>> placeUntilStable(const Movie& movie, MovieBuild& build, const Placement& p,
                                                    const std::vector<std::vector<std::size_t>>& entryOwners,
                                                    std::uint64_t headerBoxesSize, std::uint64_t blockSize,
                                                    Mp4Layout& layout) {
    const auto& plans = p.plans;
    std::vector<std::uint64_t> outputBegin(plans.size(), 0);
    for (;;) {
        const std::uint64_t afterBoxes = headerBoxesSize + build.moov.size();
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
            at += spanOutputSize(p, plans[m]);
        }
        layout.totalSize = at;

        for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
            auto& table = *build.chunkOffsets[t];
            const auto& source = table.sourceOffsets();
            if (entryOwners[t].size() != source.size())
                return Failure{FailureKind::IO, "The movie header could not be laid out."};
            for (std::size_t i = 0; i < source.size(); ++i) {
                const std::size_t m = entryOwners[t][i];
                if (m == SIZE_MAX) {
                    table.setOffset(i, layout.mediaDataOffset + layout.mediaDataHeaderSize);
                    continue;
                }
                const auto& plan = plans[m];
                table.setOffset(i, plan.begin < plan.end
                                       ? outputPosition(p, plan, outputBegin[m], std::clamp(source[i], plan.begin, plan.end))
                                       : outputBegin[m]);
            }
        }
        bool grew = false;
        for (auto& table : build.chunkOffsets) grew = table->promoteIfNeeded() || grew;
        if (!grew) return outputBegin;
    }
}

// ftyp + moov as bytes, and the ranges copied after them: the kept boxes,
// then each mdat's span, source bytes up to each replaced PCM range, the
// FLAC frames in its place, and on.
Result<void> serialise(const Movie& movie, const MovieBuild& build, const Placement& p,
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
    const auto& plans = p.plans;
    auto rep = p.replacements.begin();
    for (std::size_t m = 0; m < plans.size(); ++m) {
        const auto& plan = plans[m];
        if (plan.begin >= plan.end) continue;
        std::uint64_t cursor = plan.begin, out = outputBegin[m];
        for (; rep != p.replacements.end() && rep->sourceOffset < plan.end; ++rep) {
            if (rep->sourceOffset > cursor) {
                layout.mediaSpans.push_back({cursor, rep->sourceOffset - cursor, out});
                out += rep->sourceOffset - cursor;
            }
            if (rep->encoded > 0) layout.mediaSpans.push_back({rep->sinkOffset, rep->encoded, out, true});
            out += rep->encoded;
            cursor = rep->sourceOffset + rep->length;
        }
        if (cursor < plan.end) layout.mediaSpans.push_back({cursor, plan.end - cursor, out});
    }
    return {};
}

}  // namespace

Result<Mp4Layout> layOut(const Movie& movie, MovieBuild& build, std::uint64_t blockSize,
                         std::span<const FlacTrack> flac) {
    if (blockSize == 0) blockSize = 4096;
    auto placed = place(movie, flac);
    if (!placed) return placed.failure();
    const Placement& p = *placed;

    Mp4Layout layout;
    std::uint64_t payloadSize = 0;
    for (const auto& plan : p.plans) payloadSize += spanOutputSize(p, plan);
    layout.mediaDataHeaderSize = payloadSize > 0xFFFFFFFFull - 8 ? 16 : 8;

    std::uint64_t keptSize = 0;
    for (const auto& box : movie.topLevel)
        if (!droppedTopLevel(box.type)) keptSize += box.size;

    const auto ftyp = buildFileType(build);
    auto outputBegin =
        placeUntilStable(movie, build, p, entryOwnersOf(movie, p, flac), ftyp.size() + keptSize, blockSize, layout);
    if (!outputBegin) return outputBegin.failure();
    if (auto serialised = serialise(movie, build, p, *outputBegin, ftyp, layout); !serialised)
        return serialised.failure();
    return layout;
}

}  // namespace tavrelin::media
