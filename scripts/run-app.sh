#!/usr/bin/env bash
# Builds the desktop app (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRELIN_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target tavrelin tavrelin-cli
exec build/release/src/app/tavrelin "$@"
