#!/usr/bin/env bash
# The benchmark command: installs what it needs when missing (as root), builds
# a Release tree in build/bench, makes its inputs with ffmpeg in a scratch
# folder outside the repository and prints every figure beside its target.
# Options are those of bench/run_benchmarks.py (--runs, --warmup, --keep,
# --scratch DIR, --no-btrfs, ...); see --help.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=(g++ cmake ninja-build pkg-config libbenchmark-dev ffmpeg python3 time util-linux)
scripts/ensure-packages.sh "${needed[@]}"
# The btrfs figures need a loop mount, so root; without the tools they are skipped.
if [ "$(id -u)" -eq 0 ]; then
  scripts/ensure-packages.sh btrfs-progs || echo "btrfs-progs could not be installed; btrfs figures will be skipped" >&2
fi

build_dir=build/bench
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVRELIN_BUILD_BENCH=ON -DTAVRELIN_BUILD_UI=OFF -DTAVRELIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target tavrelin-cli tavrelin_bench_intake tavrelin_bench_export_start tavrelin_bench_metadata >/dev/null

exec python3 bench/run_benchmarks.py --build-dir "$build_dir" "$@"
