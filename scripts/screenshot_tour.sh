#!/usr/bin/env bash
# The screenshot tour: the application's main window under Xvfb at 1280 × 800 with a window
# manager (openbox), on a copy of the run command's data with the heavy user's database written
# into it, every screen opened beside the quote panel in both themes. PNGs go to OUT_DIR (default
# /work/shots/<branch> when that exists, else build/shots); what was measured is printed. Not part of
# the test command.
#   bash scripts/screenshot_tour.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${ORVANE_BUILD_DIR:-build}"
branch="$(git rev-parse --abbrev-ref HEAD 2>/dev/null || echo tour)"
if [ -n "${1:-}" ]; then OUT="$1"; elif [ -d /work/shots ]; then OUT="/work/shots/$branch"; else OUT="$BUILD/shots"; fi
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

bash scripts/setup.sh
cmake --build "$BUILD" --target screenshot_tour gen_heavy_db

TOUR_BASE="$(mktemp -d)"
trap 'rm -rf "$TOUR_BASE"' EXIT
mkdir -p "$TOUR_BASE/data" "$TOUR_BASE/local" "$TOUR_BASE/roaming"
# The run command's data (data/ of the project folder), then the heavy user's database over it.
if [ -d data ]; then cp -a data/. "$TOUR_BASE/data/"; fi
rm -f "$TOUR_BASE/data/velorande.db" "$TOUR_BASE/data/window_state.json"
"$BUILD/bench/gen_heavy_db" "$TOUR_BASE/data/velorande.db"
export ORVANE_TOUR_BASE="$TOUR_BASE"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

tour() {
  # One X server per run: the window manager frames the window as on a desktop.
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$0" "$@"
    status=$?
    kill $wm 2>/dev/null || true
    exit $status' "$BUILD/bench/screenshot_tour" "$@"
}

# First start (no kept place) in the dark theme, then the light theme applied to the open tabs;
# the window is left smaller and to one side, where the second start must find it.
# Japanese whatever the system's language: the first run under the C locale, the second in English.
LANG=C LC_ALL=C ORVANE_TOUR_LEAVE_AT="60,40,1100,680" tour "$OUT" dark white
# Second start in the light theme, then the grey one.
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 LANGUAGE=en_US tour "$OUT" white default
echo "screenshots in $OUT"
