#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${ORVANE_BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
