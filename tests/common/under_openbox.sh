#!/usr/bin/env bash
# Runs a test program on a fresh X server (1280 × 800) with the openbox window manager, so that
# its windows are framed and placed as on a desktop: under xcb, not offscreen.
#   bash tests/common/under_openbox.sh PROGRAM [ARGS...]
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  # Until the window manager owns the screen, a window would be mapped unframed.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  status=0
  QT_QPA_PLATFORM=xcb "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  exit "$status"' under_openbox "$@"
