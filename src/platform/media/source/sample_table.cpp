#include "platform/media/source/sample_table.h"

#include <string>

#include "platform/media/boxes/byte_cursor.h"

namespace tavrelin::media {
namespace {

Failure damaged(const std::string& box, const std::string& what) {
    return unreadable("the '" + box + "' box " + what);
}

// Sample sizes read on demand from stsz/stz2 without copying them.
class SampleSizes {
public:
    static Result<SampleSizes> read(std::span<const std::uint8_t> payload, bool compact) {
        SampleSizes s;
        ByteCursor c(payload);
        c.skip(4);  // version, flags
        if (compact) {
            c.skip(3);
            s.fieldBits_ = c.u8();
            if (s.fieldBits_ != 4 && s.fieldBits_ != 8 && s.fieldBits_ != 16)
                return damaged("stz2", "has an invalid field size");
        } else {
            s.constant_ = c.u32();
        }
        s.count_ = c.u32();
        if (c.failed()) return damaged(compact ? "stz2" : "stsz", "is truncated");
        if (compact || s.constant_ == 0) {
            const std::uint64_t bits = compact ? s.fieldBits_ : 32;
            if ((std::uint64_t(s.count_) * bits + 7) / 8 > c.remaining())
                return damaged(compact ? "stz2" : "stsz", "declares more samples than it holds");
            s.table_ = c.rest();
        }
        return s;
    }

    std::uint32_t count() const { return count_; }
    std::uint64_t size(std::uint32_t index) const {
        if (table_.empty()) return constant_;
        switch (fieldBits_) {
        case 4: {
            const std::uint8_t b = table_[index / 2];
            return index % 2 ? b & 0x0F : b >> 4;
        }
        case 8: return table_[index];
        case 16: return std::uint64_t(table_[2 * std::size_t(index)]) << 8 | table_[2 * std::size_t(index) + 1];
        default: {
            const std::size_t i = 4 * std::size_t(index);
            return std::uint64_t(table_[i]) << 24 | std::uint64_t(table_[i + 1]) << 16 |
                   std::uint64_t(table_[i + 2]) << 8 | table_[i + 3];
        }
        }
    }
    bool constant() const { return table_.empty(); }
    std::uint64_t constantSize() const { return constant_; }

private:
    std::uint32_t constant_ = 0;
    std::uint32_t count_ = 0;
    std::uint8_t fieldBits_ = 32;
    std::span<const std::uint8_t> table_;
};

}  // namespace

Result<ChunkTable> readChunkTable(const SampleTableBoxes& boxes) {
    auto sizes = SampleSizes::read(boxes.sampleSizes, boxes.compactSizes);
    if (!sizes) return sizes.failure();

    const std::string offsetBox = boxes.wideOffsets ? "co64" : "stco";
    ByteCursor offsets(boxes.chunkOffsets);
    offsets.skip(4);
    const std::uint32_t chunkCount = offsets.u32();
    if (offsets.failed()) return damaged(offsetBox, "is truncated");
    if (std::uint64_t(chunkCount) * (boxes.wideOffsets ? 8 : 4) > offsets.remaining())
        return damaged(offsetBox, "declares more chunks than it holds");
    if (chunkCount > boxes.maxChunks) return damaged(offsetBox, "lists more chunks than a movie index may hold");

    ByteCursor stsc(boxes.sampleToChunk);
    stsc.skip(4);
    const std::uint32_t runCount = stsc.u32();
    if (stsc.failed()) return damaged("stsc", "is truncated");
    if (std::uint64_t(runCount) * 12 > stsc.remaining()) return damaged("stsc", "declares more entries than it holds");

    // Every run must start after the one before, inside the chunk list, and
    // name at least one sample: readers disagree on what a broken run means,
    // so such a table is refused rather than guessed at.
    std::uint64_t previousFirst = 0;
    for (std::uint32_t r = 0; r < runCount; ++r) {
        ByteCursor run(boxes.sampleToChunk.subspan(8 + 12 * std::size_t(r), 12));
        const std::uint32_t first = run.u32();
        const std::uint32_t samples = run.u32();
        const std::uint32_t description = run.u32();
        if (first <= previousFirst) return damaged("stsc", "is out of order");
        if (first > chunkCount) return damaged("stsc", "refers to chunks that do not exist");
        if (samples == 0) return damaged("stsc", "has a run without samples");
        if (description == 0 || description > boxes.descriptionCount)
            return damaged("stsc", "names a sample description that does not exist");
        previousFirst = first;
    }

    ChunkTable table;
    if (sizes->count() > 0) table.firstSampleSize = sizes->size(0);
    table.offsets.reserve(chunkCount);
    table.sizes.reserve(chunkCount);
    for (std::uint32_t i = 0; i < chunkCount; ++i)
        table.offsets.push_back(boxes.wideOffsets ? offsets.u64() : offsets.u32());

    // Walk the runs of stsc: run r covers chunks [first_r, first_{r+1}).
    std::uint32_t run = 0;
    std::uint64_t runFirst = 0, runSamples = 0, nextFirst = 0;
    auto loadRun = [&](std::uint32_t r) {
        ByteCursor c(boxes.sampleToChunk.subspan(8 + 12 * std::size_t(r), 12));
        runFirst = c.u32();
        runSamples = c.u32();
        nextFirst = UINT64_MAX;
        if (r + 1 < runCount) {
            ByteCursor n(boxes.sampleToChunk.subspan(8 + 12 * std::size_t(r + 1), 4));
            nextFirst = n.u32();
        }
    };
    if (runCount > 0) {
        loadRun(0);
        if (runFirst != 1) return damaged("stsc", "does not start at the first chunk");
    } else if (chunkCount > 0) {
        return damaged("stsc", "is empty while the track has chunks");
    }

    std::uint64_t sample = 0;
    for (std::uint32_t chunk = 1; chunk <= chunkCount; ++chunk) {
        while (chunk >= nextFirst) {
            const std::uint64_t previous = runFirst;
            loadRun(++run);
            if (runFirst <= previous) return damaged("stsc", "is out of order");
        }
        if (runSamples > sizes->count() - sample)
            return damaged("stsc", "asks for more samples than the track has");
        std::uint64_t bytes = 0;
        if (sizes->constant()) {
            bytes = runSamples * sizes->constantSize();  // both below 2^32: no overflow
        } else {
            for (std::uint64_t s = 0; s < runSamples; ++s) bytes += sizes->size(std::uint32_t(sample + s));
        }
        sample += runSamples;
        table.sizes.push_back(bytes);
    }
    if (sample != sizes->count()) return damaged("stsc", "does not cover every sample of the track");
    return table;
}

DurationSum summedSampleDurations(std::span<const std::uint8_t> timeToSample) {
    ByteCursor c(timeToSample);
    c.skip(4);
    const std::uint32_t count = c.u32();
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count && !c.failed(); ++i) {
        const std::uint64_t samples = c.u32();
        total += samples * c.u32();
    }
    return {total, !c.failed()};
}

}  // namespace tavrelin::media
