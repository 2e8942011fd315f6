#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's pictures from the real windows: the main window after "..." chose the
# sample file and "Analyse" ran, the histogram window, the inspector of a damaged copy of the
# sample (its windows and findings, its frames, its buffer, its comparison with the sample) and
# the collection view of their folder. Builds what is missing first.
# Usage: tools/screenshots.sh [BUILD_DIR]   (default: build/)
# The pictures show the sample where a user keeps videos, /home/user/Videos, and no path of the
# machine that takes them: in a user and mount namespace of its own (unshare, no root needed),
# an empty /home is laid over the real one for the run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
build=$(cd "$build" && pwd) # the run below changes its folder
ninja -C "$build" korvane korvane-screenshots

mkdir -p "$root/docs"
# The offscreen platform renders the windows exactly as on a desktop, without needing one.
unshare --user --map-root-user --mount bash -euo pipefail -c '
    mount -t tmpfs tmpfs /home
    mkdir -p /home/user/Videos
    cp "$1" /home/user/Videos/
    cd /home/user
    shift
    HOME=/home/user QT_QPA_PLATFORM=offscreen "$@"
' screenshots "$build/app/korvane-sample.rmvb" "$build/app/korvane-screenshots" \
    /home/user/Videos/korvane-sample.rmvb \
    "$root/docs/screenshot-main.png" "$root/docs/screenshot-histogram.png" \
    "$root/docs/screenshot-fileview.png" "$root/docs/screenshot-fileview-frames.png" \
    "$root/docs/screenshot-fileview-buffer.png" "$root/docs/screenshot-comparison.png" \
    "$root/docs/screenshot-collection.png"
echo "wrote docs/screenshot-*.png"
