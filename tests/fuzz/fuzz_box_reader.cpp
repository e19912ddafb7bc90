// libFuzzer target: arbitrary bytes through the box reader and the movie
// model built on it, entirely in memory: the box tree, the movie with its
// sample tables (those built from movie fragments too, and the moov built
// from them), the codec check and the metadata items.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/media/box_reader.h"
#include "platform/media/codec_policy.h"
#include "platform/media/metadata_codec.h"
#include "platform/media/moov_builder.h"
#include "platform/media/movie.h"

using namespace tavrelin::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source(std::span<const std::uint8_t>(data, size));
    if (auto tree = readBoxTree(source); tree) {
        std::size_t boxes = 0;
        for (const auto& box : *tree) {
            // Every box the reader hands out lies inside the input.
            if (box.header.end() > size || box.header.size < box.header.headerSize) __builtin_trap();
            ++boxes;
        }
        (void)boxes;
    }
    auto movie = readMovie(source);
    if (!movie) {
        if ((*&movie).failure().reason.empty()) __builtin_trap();  // every failure says why
        return 0;
    }
    (void)incompatibilityOf(**movie);
    (void)readMetadata(**movie);
    // A fragmented movie: every chunk (the moov's, then one per run) is one
    // of its built table; the moov built from the tables is exactly as large
    // as it says.
    if ((*movie)->fragmented()) {
        for (const auto& track : (*movie)->tracks)
            if (!track.fragmentSamples || track.fragmentSamples->chunkCount() != track.chunks.offsets.size())
                __builtin_trap();
        if (auto build = buildMovie(**movie, {}); build) {
            std::vector<std::uint8_t> bytes;
            build->moov.write(bytes);
            if (bytes.size() != build->moov.size()) __builtin_trap();
        }
    }
    return 0;
}
