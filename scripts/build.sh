#!/usr/bin/env bash
# Configures and builds the development build in build/ (used by run.sh and test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVANE_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
