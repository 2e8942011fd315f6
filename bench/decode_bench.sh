#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The decode check against ffmpeg's, side by side in one run, page cache warm:
#   korvane-report --check --decode FILE (one thread) against
#   ffmpeg -threads 1 -v error -i FILE -f null -
# on an ffmpeg-made file of several minutes (RV20 and AC-3; RV10 with --codec rv10): the aim is
# at most 1.1 x. Also the most memory the decode check takes (the aim is below 100 MB).
# Usage: bench/decode_bench.sh [BUILD_DIR] [MINUTES] [--codec rv10|rv20]
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build-release}
[ -x "$build/app/korvane-report" ] || build=build
minutes=${2:-5}
codec=${4:-rv20}
report="$build/app/korvane-report"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/${codec}_ac3_${minutes}min.rm"
ffmpeg -v error -f lavfi -i "testsrc=size=352x288:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t $((minutes * 60)) \
    -c:v "$codec" -b:v 400k -c:a ac3 -b:a 64k "$file"
echo "file: $file ($(stat -c %s "$file") bytes, $minutes min, $codec + ac3)"

hyperfine --warmup 1 --runs 5 \
    -n ffmpeg "ffmpeg -threads 1 -v error -i '$file' -f null -" \
    -n korvane "'$report' --jobs 1 --check --decode '$file' > /dev/null || [ \$? -eq 3 ]"

/usr/bin/time -f "most memory of --check --decode: %M KiB" \
    "$report" --jobs 1 --check --decode "$file" > /dev/null || true
