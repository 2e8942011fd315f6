#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes data/korvane-sample.rmvb, the sample file that the build puts beside the program and the
# package installs: one minute of RealVideo 2.0 (176x144, 12 frames/s) in seven scenes of
# different detail, so that its bitrate varies from a few kbit/s to about 100, with a mono AC-3
# sound track. Every player that reads RealMedia through ffmpeg plays it.
#
# The file is kept in the repository and made once, with ffmpeg 5.1 (Debian 12); another
# version of ffmpeg may write other bytes. Usage: tools/make_sample.sh [OUTPUT]
#
# The scenes, made by ffmpeg's own generators: a still (a few kbit/s), a test card with a moving
# counter, colour bars that scroll, a zoom into the Mandelbrot set, colour stripes whose hue
# turns, a game of life (the busiest), and a still again. Each generator is fixed by its
# settings (the game of life by its seed), so the same ffmpeg writes the same file. The sound is
# a sine tone whose pitch rises every ten seconds. The encoder holds one quality (-q:v), so the
# bits follow the detail; the header announces 50 kbit/s, a little above what the video
# averages, so that the busiest windows just reach the top of the histogram, whose scale is
# twice the announced average.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/data/korvane-sample.rmvb}
size=176x144
rate=12

ffmpeg -v error -y \
    -f lavfi -i "color=c=0x203060:s=$size:r=$rate:d=8" \
    -f lavfi -i "testsrc=s=$size:r=$rate:d=10" \
    -f lavfi -i "smptebars=s=$size:r=$rate:d=10,scroll=h=0.004" \
    -f lavfi -i "mandelbrot=s=$size:r=$rate:maxiter=200,trim=duration=12" \
    -f lavfi -i "rgbtestsrc=s=$size:r=$rate:d=8,hue=H=PI*t/4" \
    -f lavfi -i "life=s=88x72:r=$rate:ratio=0.1:mold=0:seed=1:death_color=#102040:life_color=#e0c040,scale=$size:flags=neighbor,trim=duration=6" \
    -f lavfi -i "color=c=0x101830:s=$size:r=$rate:d=6" \
    -f lavfi -i "aevalsrc=0.25*sin(2*PI*(220+55*floor(t/10))*t):s=32000:d=60" \
    -filter_complex "[0:v][1:v][2:v][3:v][4:v][5:v][6:v]concat=n=7:v=1:a=0,format=yuv420p[v]" \
    -map "[v]" -map 7:a \
    -c:v rv20 -q:v 14 -b:v 50k -g 48 \
    -c:a ac3 -b:a 32k -ac 1 \
    -metadata title="Korvane Sample" -metadata author="Korvane" \
    -metadata copyright="(C) Korvane, free to use" \
    -metadata comment="One generated minute in seven scenes, to try the analysis on" \
    -f rm "$out"

# What a player meets: ffmpeg decodes every packet without an error.
errors=$(ffmpeg -v error -i "$out" -f null - 2>&1)
if [ -n "$errors" ]; then
    echo "tools/make_sample.sh: ffmpeg does not decode $out cleanly:" >&2
    echo "$errors" >&2
    exit 1
fi
echo "wrote $out ($(stat -c %s "$out") bytes)"
