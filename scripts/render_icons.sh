#!/usr/bin/env bash
# Renders the application icon assets/icon.svg into the PNG sizes a desktop wants (assets/icons/)
# and the multi-size assets/icon.ico that the window uses. The results are committed; run this
# again after changing the drawing. Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
cd "$(dirname "$0")/.."
SVG=assets/icon.svg
mkdir -p assets/icons
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --format png "$SVG" --output "assets/icons/orvane-$size.png"
done
# Small sizes as bitmaps for old readers, 256 px as an embedded PNG (what ICO readers expect there).
icotool --create --output assets/icon.ico \
  assets/icons/orvane-16.png assets/icons/orvane-24.png assets/icons/orvane-32.png \
  assets/icons/orvane-48.png assets/icons/orvane-64.png --raw=assets/icons/orvane-256.png
