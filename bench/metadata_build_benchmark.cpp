// Building the movie-level metadata boxes for a movie with many `mdta` keys
// (a phone or an editor may write tens of thousands): the step of the export
// that numbered every key by searching a list, 11.5 s for 40,000 keys.
//
// Usage: tavrelin_bench_metadata [benchmark flags]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/media/source/metadata_codec.h"

using namespace tavrelin;
using namespace tavrelin::media;

namespace {

// One value per key, each key a distinct name of the length phones use.
std::vector<MetadataItem> manyKeys(int count) {
    std::vector<MetadataItem> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string value = "value " + std::to_string(i);
        items.push_back({MetadataFormatQuickTimeMetadata, "com.example.quicktime.key." + std::to_string(i), 1, 0,
                         std::vector<std::uint8_t>(value.begin(), value.end())});
    }
    return items;
}

void BuildMetadataBoxes(benchmark::State& state) {
    const auto items = manyKeys(int(state.range(0)));
    const Movie movie;  // no source handler boxes: the builder makes its own
    for (auto _ : state) {
        auto boxes = buildMetadataBoxes(movie, items);
        std::vector<std::uint8_t> bytes;
        boxes->meta.write(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BuildMetadataBoxes)->Name("metadata/mdta_keys")->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
