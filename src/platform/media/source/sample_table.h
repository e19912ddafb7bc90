#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/io/result.h"
#include "platform/media/source/table_readers.h"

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

// A track's tables, each read once through its typed reader when the track
// is read (table_readers.h), absent where the track has no such box; every
// later stage uses these views. `sampleToChunk` is read only with the chunk
// table (ReadScope::Everything), since checking its runs costs a pass over them.
struct SampleTables {
    std::optional<SampleSizeTable> sizes;
    std::optional<SampleToChunkTable> sampleToChunk;
    std::optional<ChunkOffsetList> chunkOffsets;
    std::optional<TimeToSampleTable> times;
    std::optional<CompositionOffsetTable> compositionOffsets;
    std::optional<SampleNumberTable> syncSamples;
    std::optional<EditTable> edits;
};

// The chunk table of `sizes` through `runs` (read against `offsets`):
// fails (with a clause naming `stsc`) when a run asks for more samples
// than exist or the runs do not cover every sample. Allocates two numbers
// per chunk of `offsets`: its caller bounds their count first.
Result<ChunkTable> readChunkTable(const SampleSizeTable& sizes, const SampleToChunkTable& runs,
                                  const ChunkOffsetList& offsets);

}  // namespace tavrelin::media
