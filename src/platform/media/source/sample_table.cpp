/*
 * Turns a track's per-sample sizes into per-chunk byte totals by walking its chunks in order and
 * giving each the sample count of the sample-to-chunk run it falls in.
 */
#include "platform/media/source/sample_table.h"

namespace tavrelin::media {

Result<ChunkTable> readChunkTable(const SampleSizeTable& sizes, const SampleToChunkTable& runs,
                                  const ChunkOffsetList& offsets) {
    ChunkTable table;
    if (sizes.count() > 0) table.firstSampleSize = sizes.size(0);
    const std::uint32_t chunkCount = offsets.count();
    table.offsets.reserve(chunkCount);
    table.sizes.reserve(chunkCount);
    for (std::uint32_t i = 0; i < chunkCount; ++i) table.offsets.push_back(offsets[i]);

    // Run r covers chunks [first_r, first_{r+1}); readSampleToChunk has
    // checked the runs are in order and start at chunk 1.
    std::uint32_t run = 0;
    std::uint64_t sample = 0;
    for (std::uint32_t chunk = 1; chunk <= chunkCount; ++chunk) {
        while (run + 1 < runs.count() && chunk >= runs[run + 1].firstChunk) ++run;
        const std::uint64_t runSamples = runs[run].samplesPerChunk;
        // After this check `sample` never exceeds the count, so the subtraction cannot wrap.
        if (runSamples > sizes.count() - sample) return unreadable("the 'stsc' box asks for more samples than the track has");
        std::uint64_t bytes = 0;
        if (sizes.constant()) {
            bytes = runSamples * sizes.constantSize();  // both below 2^32: no overflow
        } else {
            for (std::uint64_t s = 0; s < runSamples; ++s) bytes += sizes.size(std::uint32_t(sample + s));
        }
        sample += runSamples;
        table.sizes.push_back(bytes);
    }
    if (sample != sizes.count()) return unreadable("the 'stsc' box does not cover every sample of the track");
    return table;
}

}  // namespace tavrelin::media
