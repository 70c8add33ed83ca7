#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite (headless), builds the
# installed kind in Release and checks its Debian package (scripts/package.sh), builds the benchmarks
# in that Release tree, then builds the GUI-free core's tests once more with address and
# undefined-behaviour sanitizers and runs them,
# and last replays every fuzz target over its corpus (clang build in build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
JOBS="$(nproc)"
BUILD_DIR="${ORVANE_BUILD_DIR:-build}"
(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$JOBS" --timeout 600)

# The installed kind in Release (-O3 finds warnings the other kinds do not), packaged and started.
bash scripts/package.sh
# The benchmarks are timed in Release, so they must build there too: only their targets, in the
# Release tree just built (its libraries are reused; the package build turns them off again).
REL_DIR="${ORVANE_RELEASE_BUILD_DIR:-build-release}"
cmake -S . -B "$REL_DIR" -DORVANE_BUILD_BENCH=ON
cmake --build "$REL_DIR" --target orvane_benches --parallel "$JOBS"

SAN_DIR="${ORVANE_SANITIZE_BUILD_DIR:-build-sanitize}"
cmake -S . -B "$SAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BUILD_BENCH=OFF
cmake --build "$SAN_DIR" --target core_tests --parallel "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$SAN_DIR" && ctest -L core --output-on-failure --parallel "$JOBS" --timeout 900)

FUZZ_DIR="${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}"
ORVANE_FUZZ_BUILD_DIR="$FUZZ_DIR" ORVANE_JOBS="$JOBS" bash scripts/build_fuzz.sh
(cd "$FUZZ_DIR" && ctest -L fuzz --output-on-failure --parallel "$JOBS" --timeout 900)
