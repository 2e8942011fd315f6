#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's two pictures from the real windows: the main window after "..." chose the
# sample file and "Analyse" ran, and the histogram window. Builds what is missing first.
# Usage: tools/screenshots.sh [BUILD_DIR]   (default: build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
ninja -C "$build" korvane korvane-screenshots

mkdir -p "$root/docs"
# The offscreen platform renders the windows exactly as on a desktop, without needing one.
QT_QPA_PLATFORM=offscreen "$build/app/korvane-screenshots" \
    "$build/app/korvane-sample.rmvb" \
    "$root/docs/screenshot-main.png" \
    "$root/docs/screenshot-histogram.png"
echo "wrote docs/screenshot-main.png and docs/screenshot-histogram.png"
