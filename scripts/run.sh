#!/usr/bin/env bash
# Installs what is missing, builds the development build and starts Orvane.
# Data lives in data/ and backups in backups/ under the project folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
APP="${ORVANE_BUILD_DIR:-build}/src/Orvane"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$APP" "$@"
fi
exec "$APP" "$@"
