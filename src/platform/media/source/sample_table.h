#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/io/result.h"

namespace tavrelin::media {

// Where a track's chunks lie in the source: the offsets of `stco`/`co64` and
// the byte size of each chunk, summed from `stsz`/`stz2` through `stsc`.
struct ChunkTable {
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> sizes;
    // The size of the track's first sample, which starts the first chunk
    // (0 when there is none).
    std::uint64_t firstSampleSize = 0;
};

struct SampleTableBoxes {
    std::span<const std::uint8_t> sampleSizes;  // payload of stsz or stz2
    bool compactSizes = false;                  // stz2
    std::span<const std::uint8_t> sampleToChunk;  // payload of stsc
    std::span<const std::uint8_t> chunkOffsets;   // payload of stco or co64
    bool wideOffsets = false;                     // co64
    std::size_t descriptionCount = 0;             // entries of stsd, which stsc's runs name
    std::uint64_t maxChunks = UINT64_MAX;         // more chunks than this are refused before any allocation
};

// Fails (with a clause naming the box) when a count is larger than its box
// can hold, when `stsc` is out of order or asks for more samples than exist,
// when a run names a sample description that does not exist, or when a size
// overflows. Allocates only per chunk, after checking the chunk-offset box
// holds that many entries.
Result<ChunkTable> readChunkTable(const SampleTableBoxes& boxes);

// The sum of the sample durations an `stts` payload lists, in media time;
// `whole` is false when the payload does not hold every entry it counts
// (the sum then covers those it holds).
struct DurationSum {
    std::uint64_t total = 0;
    bool whole = true;
};
DurationSum summedSampleDurations(std::span<const std::uint8_t> timeToSample);

}  // namespace tavrelin::media
