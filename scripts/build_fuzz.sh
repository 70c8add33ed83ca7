#!/usr/bin/env bash
# Configures and builds the fuzz targets in build-fuzz/ with clang (used by fuzz.sh and test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF "$@"
cmake --build "$BUILD_DIR" --target fuzz_targets --parallel "${ORVANE_JOBS:-$(nproc)}"
