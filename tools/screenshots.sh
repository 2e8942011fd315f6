#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's pictures from the real windows: the main window after "..." chose the
# sample file and "Analyse" ran, the histogram window, the inspector of a damaged copy of the
# sample (its windows and findings, its frames, its buffer, its comparison with the sample) and
# the collection view of their folder. Builds what is missing first.
# Each picture is taken at scale factor 1 (docs/screenshot-NAME.png) and 2
# (docs/screenshot-NAME@2x.png), on a screen of 1920x1200 pixels: at 2 the windows must fit the
# 960x600 it leaves them.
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
screen=$(mktemp --suffix=.json)
trap 'rm -f "$screen"' EXIT
echo '{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1200,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}' >"$screen"
for scale in 1 2; do
    suffix=$([ "$scale" = 1 ] && echo "" || echo "@${scale}x")
    names=()
    for name in main histogram bitrate frames buffer comparison collection; do
        names+=("$root/docs/screenshot-$name$suffix.png")
    done
    # The offscreen platform renders the windows exactly as on a desktop, without needing one.
    unshare --user --map-root-user --mount bash -euo pipefail -c '
        mount -t tmpfs tmpfs /home
        mkdir -p /home/user/Videos
        cp "$1" /home/user/Videos/
        cd /home/user
        screen=$2
        scale=$3
        shift 3
        HOME=/home/user QT_QPA_PLATFORM="offscreen:configfile=$screen" QT_SCALE_FACTOR=$scale "$@"
    ' screenshots "$build/app/korvane-sample.rmvb" "$screen" "$scale" \
        "$build/app/korvane-screenshots" /home/user/Videos/korvane-sample.rmvb "${names[@]}"
done
echo "wrote docs/screenshot-*.png"
