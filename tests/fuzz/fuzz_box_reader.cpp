// libFuzzer target: arbitrary bytes through the box reader and the movie
// model built on it, entirely in memory: the box tree, the movie with its
// sample tables (those built from movie fragments too), the codec check, the
// metadata items, and for a movie the export takes, the output header built,
// laid out and checked by the verifier as the export does it; for a movie
// taken only when its PCM audio is stored as FLAC, everything an export
// settles before writing (the audio encoded, into nothing).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/media/boxes/box_reader.h"
#include "platform/media/codecs/codec_policy.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/header/moov_builder.h"
#include "platform/media/source/movie.h"
#include "platform/media/layout/mp4_layout.h"
#include "platform/media/verify/output_verifier.h"
#include "platform/media/write/mp4_writer.h"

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
    const bool refused = incompatibilityOf(**movie).has_value();
    auto items = readMetadata(**movie);
    // A fragmented movie: every chunk (the moov's, then one per run) is one
    // of its built table.
    if ((*movie)->fragmented())
        for (const auto& track : (*movie)->tracks)
            if (!track.fragmentSamples || track.fragmentSamples->chunkCount() != track.chunks.offsets.size())
                __builtin_trap();
    if (refused && items && !incompatibilityOf(**movie, PcmHandling::StoreAsFlac)) {
        // The encoder reads the PCM from a file: the input in memory as one.
        const int fd = ::memfd_create("fuzz-source", MFD_CLOEXEC);
        if (fd < 0) return 0;
        if (::write(fd, data, size) == ssize_t(size)) {
            CountingSink nowhere;
            const FlacEncoding encoding{fd, &nowhere, {}};
            auto flac = planFlac(**movie);
            if (!flac && flac.failure().reason.empty()) __builtin_trap();
            if (flac) {
                auto planned = planMp4(**movie, std::move(*flac), *items, 4096, nullptr, &encoding);
                if (!planned && planned.failure().reason.empty()) __builtin_trap();
            }
        }
        ::close(fd);
        return 0;
    }
    if (refused || !items) return 0;
    // The output header, exactly as large as it says, laid out and read back.
    auto build = buildMovie(**movie, *items);
    if (!build) return 0;
    if (build->moov.bytes().size() != build->moov.size()) __builtin_trap();
    auto layout = layOut(**movie, *build, 4096);
    if (!layout) return 0;
    // The source read whole and the builder took it: an output the verifier
    // refuses is a fault of the builder or of the verifier.
    if (!verifyOutput(**movie, *layout, *items)) __builtin_trap();
    return 0;
}
