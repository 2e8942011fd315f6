#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A collection of small files, with hyperfine, page cache warm:
#   1. korvane-report --format json over a folder of COUNT small files (default 100,000) with
#      --jobs 1, 2, 4, 8 and the number of processors (or those of JOBS), against the floor: the
#      same walk with every file read whole on as many threads (korvane-collection-floor); files
#      per second follow from the times, and must not fall as the jobs grow;
#   2. the memory of one run (maximum RSS) over the whole folder and over a tenth of it: it must
#      stay below 100 MB and not grow with the files;
#   3. --summarize of 1,000,000 records (the folder's records, renamed ten times over: no
#      doubles) against jq -c 'select(.check.verdict == "damaged")' over the same file, and the
#      memory of --summarize over a tenth and over all of them.
# Usage: [JOBS="1 4 8"] bench/collection_bench.sh [BUILD_DIR [COUNT]]
#   (BUILD_DIR: default build-release, else build)
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build-release}
[ -x "$build/app/korvane-report" ] || build=build
count=${2:-100000}
report="$build/app/korvane-report"
floor="$build/bench/korvane-collection-floor"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpus=$(nproc)
if [ -z "${JOBS:-}" ]; then
    JOBS=$(for jobs in 1 2 4 8; do if [ "$jobs" -lt "$cpus" ]; then echo "$jobs"; fi; done)
    JOBS="$JOBS $cpus"
fi

"$build/bench/korvane-bench-collection" "$work/col" "$count"
echo "=== $count files ($(du -sh "$work/col" | cut -f1)): korvane-report --format json against the read floor"
runs=()
for jobs in $JOBS; do
    runs+=("$floor $work/col $jobs" "$report --format json --jobs $jobs --output /dev/null $work/col")
done
hyperfine --warmup 1 --runs 3 -N --export-json "$work/runs.json" "${runs[@]}"
jq -r --argjson n "$count" '.results[] | "\(.command | sub(" /[^ ]*/col"; " DIR")): \($n / .mean | floor) files/s"' \
    "$work/runs.json"

echo "=== the memory of one run (maximum RSS)"
mkdir "$work/tenth"
find "$work/col" -mindepth 1 -maxdepth 1 -type d | sort | head -n $(((count / 1000 + 9) / 10)) |
    xargs -I{} cp -r {} "$work/tenth/"
for dir in "$work/tenth" "$work/col"; do
    files=$(find "$dir" -type f | wc -l)
    /usr/bin/time -f "$files files: %M KB" "$report" --format json --jobs "$cpus" --output /dev/null "$dir"
done
rm -rf "$work/tenth"

echo "=== --summarize of a million records against jq"
"$report" --format json --jobs "$cpus" "$work/col" >"$work/records.jsonl"
for copy in $(seq 0 $((1000000 / count - 1))); do
    sed "s|\"file\":\"$work/col/|\"file\":\"copy$copy/|" "$work/records.jsonl"
done >"$work/million.jsonl"
head -n 100000 "$work/million.jsonl" >"$work/tenth.jsonl"
echo "$(wc -l <"$work/million.jsonl") records, $(du -h "$work/million.jsonl" | cut -f1)"
hyperfine --warmup 1 --runs 3 -N \
    "$report --summarize $work/million.jsonl" \
    "jq -c 'select(.check.verdict == \"damaged\")' $work/million.jsonl"
for records in tenth million; do
    /usr/bin/time -f "--summarize of $(wc -l <"$work/$records.jsonl") records: %M KB" \
        "$report" --summarize "$work/$records.jsonl" >/dev/null
done
