#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/media/boxes/chunk_offsets.h"
#include "platform/media/boxes/out_box.h"

namespace tavrelin::media {

// A track's sample table assembled sample by sample, for movies whose samples
// are described by movie fragments rather than by the tables in `moov`.
// Durations and composition offsets are kept as runs of equal values, sync
// samples as a list, sizes one per sample: some 4 to 30 bytes a sample.
class BuiltSampleTable {
public:
    struct Sample {
        std::uint32_t duration = 0;
        std::uint32_t size = 0;
        std::int64_t compositionOffset = 0;  // trun version 0 gives 0…2^32-1, version 1 a signed 32-bit value
        bool sync = true;
    };

    void add(const Sample& sample);
    // Ends the chunk holding the samples added since the last call; a chunk
    // without samples is not kept. `description` is 1-based.
    void endChunk(std::uint32_t description);
    // Lengthens the last sample added so that the next one starts `delta`
    // later (a gap between fragments). Fails when there is no sample yet or
    // the duration would not fit 32 bits.
    bool lengthenLastSample(std::uint64_t delta);
    // Shortens the last samples added so that the next one starts `delta`
    // earlier (a fragment that starts before the previous one ends), moving
    // as few samples as it can: the last sample gives up all but one tick of
    // its duration, then the one before it, and so on. Fails, changing
    // nothing, when all of them together cannot give up that much.
    bool shortenLastSamples(std::uint64_t delta);

    std::uint64_t sampleCount() const { return sizes_.size(); }
    const std::vector<std::uint32_t>& sampleSizes() const { return sizes_; }
    // Samples per ended chunk, in order.
    const std::vector<std::uint32_t>& chunkSampleCounts() const { return chunkSamples_; }
    std::uint64_t chunkCount() const { return chunkSamples_.size(); }
    // Sum of the durations: the media duration, in the media's time scale.
    std::uint64_t mediaDuration() const { return mediaDuration_; }
    // The earliest composition time of any sample (decode time + offset),
    // counted from the first sample's decode time; 0 without samples.
    std::int64_t earliestPresentation() const { return sizes_.empty() ? 0 : earliestPresentation_; }
    // When the last sample to be shown ends (composition time + duration):
    // with composition offsets, later than the media duration.
    std::int64_t presentationEnd() const { return presentationEnd_; }
    // A composition offset below 0 needs `ctts` version 1.
    bool hasNegativeOffsets() const { return negativeOffsets_; }
    // A composition offset that neither `ctts` version can hold, or offsets
    // that no one version holds together: a negative one (version 1, signed)
    // beside one above INT32_MAX (version 0 only).
    bool hasUnwritableOffsets() const { return unwritableOffsets_; }

    // `stts`, `ctts` (when any offset is not 0), `stss` (when some sample is
    // not a sync sample), `stsz`, `stsc` and the chunk offsets of `offsets`,
    // in that order.
    std::vector<OutBox> boxes(std::shared_ptr<ChunkOffsetTable> offsets) const;

private:
    std::vector<std::uint32_t> sizes_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> durations_;  // count, duration
    std::vector<std::pair<std::uint32_t, std::int64_t>> offsets_;     // count, composition offset
    std::vector<std::uint32_t> syncSamples_;                          // 1-based
    std::vector<std::uint32_t> chunkSamples_;
    std::vector<std::uint32_t> chunkDescriptions_;
    std::uint64_t samplesInOpenChunk_ = 0;
    std::uint64_t mediaDuration_ = 0;
    std::int64_t earliestPresentation_ = INT64_MAX;
    std::int64_t presentationEnd_ = 0;
    std::int64_t largestOffset_ = 0;
    bool negativeOffsets_ = false;
    bool unwritableOffsets_ = false;
};

}  // namespace tavrelin::media
