#!/usr/bin/env bash
# Builds the installed kind (ORVANE_PACKAGED, Release; only the application and its libraries), makes
# the Debian package with CPack, unpacks it into a temporary root and checks that everything lies
# where the desktop looks for it, then starts the unpacked program without a display: once offscreen,
# and once under Xvfb until its window is mapped. Leaves the .deb in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${ORVANE_RELEASE_BUILD_DIR:-build-release}"
JOBS="${ORVANE_JOBS:-$(nproc)}"
APP_ID=jp.kestova.Orvane
EXE=Orvane
ICON_SIZES=(16 22 24 32 48 64 128 256 512)
START_TIMEOUT=60   # seconds for the data folder or the window to appear (a cold start on 2 cores)
STAY_ALIVE=5       # seconds the offscreen process must live on after start-up reached the window

fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}

# --- build and package -------------------------------------------------------------------------
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_PACKAGED=ON \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF "$@"
cmake --build "$BUILD_DIR" --parallel "$JOBS"
rm -f "$BUILD_DIR"/orvane_*.deb
(cd "$BUILD_DIR" && cpack -G DEB)
shopt -s nullglob
debs=("$BUILD_DIR"/orvane_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $BUILD_DIR, found ${#debs[@]}"
DEB="${debs[0]}"
echo "package: built $DEB"

WORK="$(mktemp -d)"
APP_PID=""
XVFB_PID=""
cleanup() {
  if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- the package's metadata ----------------------------------------------------------------------
depends="$(dpkg-deb --field "$DEB" Depends)"
echo "package: Depends: $depends"
# Library dependencies come from dpkg-shlibdeps: the C library and Qt must be among them, and the
# browser engine's helper process, which no library links but the engine cannot start without.
for lib in libc6 libqt6core6 libqt6widgets6 libqt6webenginecore6 libqt6webenginecore6-bin; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib (dpkg-shlibdeps did not run?)"
done
# Every dependency is satisfied here, so the unpacked program below runs as an installed one would.
printf 'Source: orvane\n\nPackage: orvane\nArchitecture: any\n' >"$WORK/control"
dpkg-checkbuilddeps -d "$depends" "$WORK/control" || fail "dependencies of the package are not installed"

# --- files where the desktop expects them --------------------------------------------------------
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
BIN="$ROOT/usr/bin/$EXE"
DESKTOP="$ROOT/usr/share/applications/$APP_ID.desktop"
METAINFO="$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml"
[ -x "$BIN" ] || fail "no executable usr/bin/$EXE"
file -b "$BIN" | grep -Eq '^ELF 64-bit LSB (pie )?executable' || fail "usr/bin/$EXE is not an executable: $(file -b "$BIN")"
file -b "$ROOT/usr/share/orvane/assets/icon.ico" | grep -q '^MS Windows icon resource' ||
  fail "no window icon in usr/share/orvane/assets"
[ -f "$DESKTOP" ] || fail "no desktop entry usr/share/applications/$APP_ID.desktop"
[ -f "$METAINFO" ] || fail "no metainfo usr/share/metainfo/$APP_ID.metainfo.xml"
desktop_out="$(desktop-file-validate "$DESKTOP" 2>&1)" || fail "desktop entry: $desktop_out"
if grep -Eq 'error:|warning:|hint:' <<<"$desktop_out"; then fail "desktop entry: $desktop_out"; fi
# The whole tree: metainfo, and the desktop entry its launchable names.
appstreamcli validate-tree --no-net --strict "$ROOT" || fail "AppStream validation of the installed tree"

exec_cmd="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$DESKTOP")"
[ "$exec_cmd" = "$EXE" ] || fail "desktop entry starts '$exec_cmd', not $EXE"
icon_name="$(sed -n 's/^Icon=//p' "$DESKTOP")"
[ "$icon_name" = "$APP_ID" ] || fail "desktop entry names icon '$icon_name'"
grep -q '^Categories=Office;Finance;$' "$DESKTOP" || fail "desktop entry categories"
for key in 'Name\[ja\]' 'Comment\[ja\]'; do
  grep -q "^$key=" "$DESKTOP" || fail "desktop entry lacks $key"
done
for size in "${ICON_SIZES[@]}"; do
  png="$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png"
  file -b "$png" 2>/dev/null | grep -q "^PNG image data, $size x $size," || fail "no ${size}px icon $png"
done
file -b "$ROOT/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" | grep -q 'SVG' || fail "no scalable icon"
grep -q "<caption xml:lang=\"ja\">" "$METAINFO" || fail "metainfo screenshots lack Japanese captions"
echo "package: files in place"

# --- starting the unpacked program -----------------------------------------------------------------
# Each start gets empty folders of its own, so the first-start path (data folder, database, setup
# wizard) runs every time, and nothing of the user running this script is read or written.
RUN_ENV=()
prepare_home() {
  local dir="$WORK/$1"
  mkdir -p "$dir/home" "$dir/local" "$dir/roaming" "$dir/run"
  chmod 700 "$dir/run"
  RUN_ENV=(HOME="$dir/home" LOCALAPPDATA="$dir/local" APPDATA="$dir/roaming" XDG_RUNTIME_DIR="$dir/run"
    XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config"
    XDG_CACHE_HOME="$dir/home/.cache" LC_ALL=C.UTF-8)
  run_dir="$dir"
}
stop_app() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}

# Offscreen nothing outside the process can see a window. The start-up sequence creates the data
# folder and its database before it creates the Qt application; the platform plugin, the window and
# the browser engine come after, and a failure there (a missing plugin, library or engine resource)
# ends the process. So: the database appears, and the process is still alive STAY_ALIVE seconds later.
prepare_home offscreen
env -u DISPLAY -u WAYLAND_DISPLAY "${RUN_ENV[@]}" QT_QPA_PLATFORM=offscreen \
  "$BIN" >"$run_dir/log" 2>&1 &
APP_PID=$!
db="$run_dir/local/VelorandeAppData/velorande.db"
for ((i = 0; i < START_TIMEOUT * 10; i++)); do
  [ -f "$db" ] && break
  kill -0 "$APP_PID" 2>/dev/null || { cat "$run_dir/log" >&2; fail "offscreen start ended early"; }
  sleep 0.1
done
[ -f "$db" ] || { cat "$run_dir/log" >&2; fail "offscreen start made no database in ${START_TIMEOUT}s"; }
sleep "$STAY_ALIVE"
kill -0 "$APP_PID" 2>/dev/null || { cat "$run_dir/log" >&2; fail "offscreen process ended after start-up"; }
[ -d "$run_dir/local/VelorandeAppBackups" ] || fail "no backup folder beside the data folder"
stop_app
echo "package: offscreen start kept running, data in \$LOCALAPPDATA/VelorandeAppData"

# Under Xvfb the window is visible from outside: wait until a window of class Orvane is mapped, and
# check that it carries the application icon (read from the installed share/orvane/assets).
prepare_home xvfb
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$run_dir/display" >"$run_dir/xvfb.log" 2>&1 &
XVFB_PID=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$run_dir/display" ] && break
  sleep 0.1
done
[ -s "$run_dir/display" ] || fail "Xvfb did not start: $(cat "$run_dir/xvfb.log")"
DISPLAY=":$(head -n1 "$run_dir/display")"
export DISPLAY
env "${RUN_ENV[@]}" QT_QPA_PLATFORM=xcb "$BIN" >"$run_dir/log" 2>&1 &
APP_PID=$!
window=""
for ((i = 0; i < START_TIMEOUT * 2; i++)); do
  kill -0 "$APP_PID" 2>/dev/null || { cat "$run_dir/log" >&2; fail "start under Xvfb ended early"; }
  for w in $(xwininfo -root -tree 2>/dev/null | awk "/\(\"$EXE\" \"$EXE\"\)/ {print \$1}"); do
    if xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable'; then window="$w"; break; fi
  done
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { cat "$run_dir/log" >&2; fail "no window of $EXE appeared in ${START_TIMEOUT}s"; }
title="$(xprop -id "$window" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
icons="$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')"
grep -q 'Icon (32 x 32)' <<<"$icons" || fail "window '$title' has no application icon (${icons:-none})"
stop_app
echo "package: window '$title' appeared with icon sizes: $icons"
echo "package: OK"
