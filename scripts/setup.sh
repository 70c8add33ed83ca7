#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Orvane needs.
# Packages already present are skipped; nothing is downloaded outside Debian's archive.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # Qt 6 and the embedded browser
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin qt6-pdf-dev qt6-declarative-dev
  qt6-translations-l10n
  # the browser engine's own texts (its error pages) in Japanese: qtwebengine_locales/ja.pak
  libqt6webengine6-data
  # data, archives, text
  libsqlite3-dev sqlite3 libsqlitecpp-dev libzip-dev zip unzip libicu-dev libboost-dev
  # fonts for documents and screens
  fonts-morisawa-bizud-gothic fonts-noto-cjk fonts-noto-color-emoji
  # tests and benchmarks
  poppler-utils xvfb xauth libxlsxwriter-dev libsodium-dev libbenchmark-dev
  # the Debian package and its checks (desktop entry, metainfo, unpacked start under Xvfb),
  # and rendering the icon (scripts/render_icons.sh)
  dpkg-dev file desktop-file-utils appstream x11-utils librsvg2-bin icoutils
  # the screenshot tour's window manager (scripts/screenshot_tour.sh)
  openbox
  # fuzz targets: clang with libFuzzer and the sanitizer run-times
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
