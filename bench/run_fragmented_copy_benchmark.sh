#!/usr/bin/env bash
# Fragmented recordings beside an ordinary movie and cp: builds a Release tree
# in build/bench and runs bench/fragmented_copy_benchmark.py (options: --runs,
# --warmup, --bytes, --scratch DIR, --keep).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh g++ cmake ninja-build pkg-config libbenchmark-dev ffmpeg python3 time
build_dir=build/bench
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVRELIN_BUILD_BENCH=ON -DTAVRELIN_BUILD_UI=OFF -DTAVRELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target tavrelin-cli >/dev/null
exec python3 bench/fragmented_copy_benchmark.py --build-dir "$build_dir" "$@"
