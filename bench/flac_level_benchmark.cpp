// Size and speed of libFLAC's compression levels on the PCM of real movies,
// through the engine's own encoder (as in an export): the
// figures behind FlacCompressionLevel. Beside the wall time it prints the
// encoding thread's CPU time, which a busy machine disturbs far less.
//   tavrelin_bench_flac_levels MOVIE...
#include <time.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/media/codecs/codec_policy.h"
#include "platform/media/encode/flac_encoder.h"
#include "platform/media/encode/flac_track.h"
#include "platform/media/encode/pcm_samples.h"
#include "platform/media/io/byte_source.h"
#include "platform/media/io/source_file.h"
#include "platform/media/source/movie.h"

using namespace tavrelin::media;

namespace {

// The PCM of the first track stored as FLAC, converted to samples once.
struct Pcm {
    // Channel count, sample rate and bytes per sample of the track; the reading, the frame count
    // and the realtime figure all take them from here.
    PcmFormat format;
    // Samples of every chunk in file order; the encode loop indexes them as frame * channels +
    // channel.
    std::vector<std::int32_t> samples;
    // Stored PCM bytes summed over the chunks, the denominator of the FLAC/PCM ratio.
    std::uint64_t bytes = 0;
};

// Fails when the file can't be opened or parsed, when no track can become FLAC, or when a chunk
// read fails; only the first planned track is kept.
bool readPcm(const char* path, Pcm& pcm) {
    auto file = SourceFile::open(path);
    if (!file) return false;
    FileByteSource source(file->fd());
    auto movie = readMovie(source);
    if (!movie) return false;
    auto tracks = planFlacTracks(**movie);
    if (!tracks || tracks->empty()) return false;
    const auto& track = tracks->front();
    pcm.format = track.format;
    for (const auto& chunk : track.sourceChunks) {
        std::vector<std::uint8_t> bytes(chunk.bytes);
        if (!source.read(chunk.offset, bytes)) return false;
        const std::size_t at = pcm.samples.size();
        // Grows by the whole samples in the chunk: for example, 4096 bytes with bytesPerSample 2
        // add 2048 samples, and the division drops a trailing partial sample.
        pcm.samples.resize(at + bytes.size() / track.format.bytesPerSample);
        pcmToSamples(track.format, bytes, pcm.samples.data() + at);
        pcm.bytes += chunk.bytes;
    }
    return true;
}

// CPU time of the calling thread only, so other load on the machine barely changes the figure.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("movie\tlevel\tFLAC/PCM\tseconds\tCPU seconds\tx realtime (CPU)\n");
    for (int i = 1; i < argc; ++i) {
        Pcm pcm;
        if (!readPcm(argv[i], pcm)) {
            std::fprintf(stderr, "%s: no PCM track that can become FLAC\n", argv[i]);
            continue;
        }
        // Frames, not samples: each frame holds one sample per channel.
        const std::uint64_t frames = pcm.samples.size() / pcm.format.channels;
        for (unsigned level = 0; level <= 8; ++level) {
            std::uint64_t encoded = 0;
            // The sink only counts output bytes and writes nothing, so disk speed stays out of the
            // figures.
            auto encoder = FlacEncoder::create(
                pcm.format, frames,
                [&](std::span<const std::uint8_t> frame, std::uint32_t) -> Result<void> {
                    encoded += frame.size();
                    return {};
                },
                level);
            if (!encoder) return 1;
            // Both clocks start after the encoder is made, so its setup is not measured.
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            constexpr std::uint64_t Step = 65536;
            // Feeds 65536 frames per call and gives the last call the remainder: 100000 frames go
            // as 65536, then 34464.
            for (std::uint64_t at = 0; at < frames; at += Step) {
                const auto count = std::uint32_t(std::min(Step, frames - at));
                if (!(*encoder)->process(pcm.samples.data() + at * pcm.format.channels, count)) return 1;
            }
            if (!(*encoder)->finish()) return 1;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = threadCpuSeconds() - cpuStart;
            // The last column is seconds of audio (frames / sampleRate) per CPU second.
            std::printf("%s\t%u\t%.3f\t%.3f\t%.3f\t%.0f\n", argv[i], level, double(encoded) / double(pcm.bytes), seconds,
                        cpu, double(frames) / pcm.format.sampleRate / cpu);
        }
    }
    return 0;
}
