#!/usr/bin/env bash
# PCM stored as FLAC: builds a Release tree in build/bench and runs
# bench/pcm_flac_benchmark.py (options: --runs, --warmup, --scratch DIR, --only movie|audio, --real DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh g++ cmake ninja-build pkg-config libflac-dev libbenchmark-dev ffmpeg python3 time
build_dir=build/bench
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVRELIN_BUILD_BENCH=ON -DTAVRELIN_BUILD_UI=OFF -DTAVRELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target tavrelin-cli tavrelin_bench_flac_levels >/dev/null
exec python3 bench/pcm_flac_benchmark.py --build-dir "$build_dir" "$@"
