#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The summary of the parts an array of korvane-array.sbatch wrote:
#   sbatch --dependency=afterany:ARRAY_JOB korvane-summarize.sbatch OUTDIR N [LIST]
# writes OUTDIR/summary.txt and OUTDIR/summary.json. When some of the N tasks did not end (killed,
# cancelled, out of time: no OUTDIR/part-K.end), the summary is of the parts that are there; it
# then says on standard error which shards are missing and how many files it saw of the names
# in LIST, and exits with 1. Run it again once the missing tasks have ended.
#SBATCH --job-name=korvane-summary
set -euo pipefail
out=$1 count=${2-} list=${3-}
korvane-report --summarize "$out"/part-*.jsonl >"$out/summary.txt"
korvane-report --summarize --format json "$out"/part-*.jsonl >"$out/summary.json"
[ -n "$count" ] || exit 0
missing=()
for ((task = 0; task < count; task++)); do
    [ -f "$out/part-$task.end" ] || missing+=("$task")
done
[ ${#missing[@]} -eq 0 ] && exit 0
files=$(sed -n '1s/^files: \([0-9]*\).*/\1/p' "$out/summary.txt")
names=
if [ -n "$list" ] && [ -r "$list" ]; then
    # NUL-separated names, the last one with or without its NUL.
    names=$(tr -cd '\0' <"$list" | wc -c)
    [ -s "$list" ] && [ "$(tail -c 1 "$list" | tr -d '\0' | wc -c)" -eq 1 ] && names=$((names + 1))
    names=" of the $names names in $list"
fi
echo "korvane-summarize: $((count - ${#missing[@]})) of $count shards ended (not:" \
    "${missing[*]}); the summary holds $files files$names" >&2
exit 1
