#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmarks of korvane-report with hyperfine, page cache warm:
#   1. the text analysis of a two-hour file against the floor, korvane-packet-floor: the header
#      read and a pread walk over the packet heads in blocks of 256 KiB (the aim is at most
#      1.25 x);
#   2. --format json against --format text of the large file (JSON measures every stream on the
#      packet walk the check counts, and the analysis rides on that walk; the aim is at most
#      1.25 x), and --format json and --check against text of the two-hour file (the aim for
#      --check is at most 1.5 x);
#   3. --jobs 4 against --jobs 1 over eight large files (the aim is at least 3 x on four cores);
#   4. --repair of a two-hour file cut at 60 % against cp of it, and cp with a sync of the copy
#      (the aim is at most 2 x);
#   5. the frames, GOPs and buffer of the two-hour file: the default JSON (which has them), and
#      --frames with --format csv and json, against the text run (the aims are 1.15 x, 1.5 x and
#      2 x), and the most memory --frames takes, of one file and of eight (the aim is below
#      50 MB for both);
#   6. hostile tables: 256 multi-rate streams of 16,380 substreams, and 100,000 MDPR heads, in
#      every mode: time, the most memory and the output's bytes (the aims are below 200 MB and
#      2 s per 10 MB of file, the output a few MB at most).
# Usage: bench/report_bench.sh [BUILD_DIR]   (default build-release, else build)
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build-release}
[ -x "$build/app/korvane-report" ] || build=build
report="$build/app/korvane-report"
make_file="$build/bench/korvane-bench-file"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

floor="$build/bench/korvane-packet-floor"

# About 457,000 packets: two hours of the benchmark file's shape.
two_hours=$("$make_file" 457000)
echo "=== text analysis against the floor walk: $two_hours ($(du -h "$two_hours" | cut -f1))"
hyperfine --warmup 3 --runs 20 -N \
    "$floor $two_hours" \
    "$report --format text $two_hours"

echo "=== frames, GOPs and the buffer against text: $two_hours"
hyperfine --warmup 3 --runs 20 -N --output=null \
    "$report --format text $two_hours" \
    "$report --format json $two_hours" \
    "$report --frames --format csv $two_hours" \
    "$report --frames --format json $two_hours"
for format in csv json; do
    /usr/bin/time -f "--frames --format $format: %M KB at most" \
        "$report" --frames --format "$format" "$two_hours" > /dev/null
done
# Over several files the records go out in turn: the memory stays that of one file.
for jobs in 1 4; do
    /usr/bin/time -f "--frames --format json --jobs $jobs, 8 files: %M KB at most" \
        "$report" --frames --format json --jobs "$jobs" \
        "$two_hours" "$two_hours" "$two_hours" "$two_hours" \
        "$two_hours" "$two_hours" "$two_hours" "$two_hours" > /dev/null
done

large=$("$make_file")
echo "=== JSON against text: $large ($(du -h "$large" | cut -f1))"
hyperfine --warmup 2 --runs 10 -N \
    "$report --format text $large" \
    "$report --format json $large"

echo "=== JSON and --check against text: $two_hours"
hyperfine --warmup 3 --runs 20 -N \
    "$report --format text $two_hours" \
    "$report --format json $two_hours" \
    "$report --check $two_hours"

# The repair is the check's walk and a copy, checked again: it should cost little more than cp.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(stat -c %s "$two_hours")
head -c $((size * 60 / 100)) "$two_hours" > "$work/cut.rm"
echo "=== --repair against cp: $work/cut.rm ($(du -h "$work/cut.rm" | cut -f1))"
# The copy is flushed to the disk before it is renamed; cp leaves it in the page cache, so cp and
# a sync of its copy (coreutils' sync FILE is an fsync) is the like-for-like measure.
hyperfine --warmup 2 --runs 10 -N --prepare "rm -rf $work/out" \
    "cp $work/cut.rm $work/out" \
    "sh -c 'cp $work/cut.rm $work/out && sync $work/out'" \
    "$report --repair $work/out $work/cut.rm"
rm -rf "$work/out"

# Eight files of about 340 MB, of slightly different lengths so that none is a copy of another.
mapfile -t files < <("$make_file" 500000 500001 500002 500003 500004 500005 500006 500007)
echo "=== --jobs 4 against --jobs 1 over ${#files[@]} files"
hyperfine --warmup 1 --runs 5 -N \
    "$report --format json --jobs 1 ${files[*]}" \
    "$report --format json --jobs 4 ${files[*]}"

echo "=== hostile tables: time, the most memory and the output's bytes"
"$make_file" --multi-rate 256 16380 "$work/multi-rate.rm" > /dev/null
"$make_file" --mdpr-heads 100000 "$work/mdpr-heads.rm" > /dev/null
for file in "$work/multi-rate.rm" "$work/mdpr-heads.rm"; do
    echo "$file ($(du -h "$file" | cut -f1))"
    for mode in "--format text" "--format csv" "--format json" --check --frames --gops \
        --playback "--plot $work/plot.png --view frames"; do
        # shellcheck disable=SC2086 # the mode's words are split on purpose
        /usr/bin/time -f "  $mode: %e s, %M KB at most" "$report" $mode "$file" 2>&1 \
            > "$work/out" | tail -1
        echo "    $(stat -c %s "$work/out") bytes out"
    done
done
