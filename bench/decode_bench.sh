#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The decoding's speed against its yardsticks, side by side in one run, page cache warm:
#   1. korvane-report --check --decode FILE (one thread) against
#      ffmpeg -threads 1 -v error -i FILE -f null -
#      on an ffmpeg-made file of several minutes (RV20 and AC-3; RV10 with --codec rv10): the aim
#      is at most 1.1 x;
#   2. the most memory the decode check of that file takes (the aim is below 100 MB);
#   3. a contact sheet of a two-hour file (the short file's packets again and again, by
#      bench/long_rm.py), with an index and without one: it decodes only the keyframes it shows,
#      found through the INDX chunk or the walk's offsets (the aim is below 1 s);
#   4. --check --decode over a folder of eight such files with --jobs 1, 2 and 4, beside
#      --check without decoding: the decoding should scale as the container check does.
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

echo "=== the decode check against ffmpeg's, one thread each"
hyperfine --warmup 1 --runs 5 \
    -n ffmpeg "ffmpeg -threads 1 -v error -i '$file' -f null -" \
    -n korvane "'$report' --jobs 1 --check --decode '$file' > /dev/null || [ \$? -eq 3 ]"

echo "=== the most memory of the decode check of one file"
/usr/bin/time -f "most memory of --check --decode: %M KiB" \
    "$report" --jobs 1 --check --decode "$file" > /dev/null || true

echo "=== a contact sheet of two hours, with and without an index"
long="$work/two_hours.rm"
long_indexed="$work/two_hours_indexed.rm"
bench/long_rm.py "$file" "$long" 120
bench/long_rm.py "$file" "$long_indexed" 120 --index
hyperfine --warmup 1 --runs 5 \
    -n "indexed" "'$report' --contact-sheet '$work/sheet.png' '$long_indexed'" \
    -n "walked" "'$report' --contact-sheet '$work/sheet.png' '$long'"
rm -f "$long" "$long_indexed"

echo "=== a folder of eight files: --check --decode and --check with --jobs 1, 2 and 4"
mkdir "$work/folder"
for i in 1 2 3 4 5 6 7 8; do cp "$file" "$work/folder/$i.rm"; done
for mode in "--check --decode" "--check"; do
    runs=()
    for jobs in 1 2 4; do
        runs+=(-n "${mode#--} with $jobs jobs"
            "'$report' --jobs $jobs $mode '$work/folder' > /dev/null || [ \$? -eq 3 ]")
    done
    hyperfine --warmup 1 --runs 3 "${runs[@]}"
done
