#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The GNU parallel recipe of docs/collections.md, run as written: shards over the logins of a
# --sshloginfile, each with its own output and job log, GNU parallel's --joblog and
# --resume-failed over them; once with the login "4/:" (this machine), once over a remote login
# whose ssh is a stand-in that runs the command here (--transferfile and --return go through
# rsync). The records, sorted, and the summary must be those of one --jobs 1 run.
#   parallel_recipe.sh KORVANE_REPORT MAKE_COLLECTION FAKESSH
# Exit 77 (skipped) without GNU parallel or rsync.
set -euo pipefail
report=$(realpath "$1") make_collection=$(realpath "$2") fakessh=$(realpath "$3")
for tool in parallel rsync; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH="$(dirname "$report"):$PATH" HOME="$work/home"
mkdir -p "$HOME"
"$make_collection" "$work/col"

# One run, the reference.
find "$work/col" -type f \( -iname '*.rm' -o -iname '*.rmvb' \) -print0 >list
korvane-report --format json --jobs 1 --files-from list --null >single.jsonl || [ $? -eq 1 ]
korvane-report --summarize --format json single.jsonl >single-summary.json

same() { # FOLDER: its parts hold the records of the reference, and sum up to its summary
    cat "$1"/part-*.jsonl | sort >"$1/sorted"
    sort single.jsonl | cmp - "$1/sorted"
    korvane-report --summarize --format json "$1"/part-*.jsonl | cmp - single-summary.json
}

# This machine, four jobs at a time (the recipe of the docs, N=6).
mkdir local && cd local
echo "4/:" >logins
N=6
recipe() {
    seq 0 $((N - 1)) | parallel --will-cite --sshloginfile logins --joblog parallel.log \
        --resume-failed "$@" \
        korvane-report --format json --jobs 2 --files-from ../list --null --shard {}/$N \
        --output part-{}.jsonl --joblog part-{}.log --resume
}
recipe || [ $? -le $N ] # a job whose shard holds the cut file ends with 1
cd .. && same local
# Again: the jobs that failed run again and find nothing new to do.
(cd local && recipe || true)
same local
[ "$(cat local/part-*.log | wc -l)" -eq "$(wc -l <single.jsonl)" ]

# A remote login: the list goes there, the parts come back.
mkdir remote && cd remote
echo "2/worker" >logins
remote() {
    seq 0 $((N - 1)) | parallel --will-cite --ssh "$fakessh" --sshloginfile logins \
        --joblog parallel.log --resume-failed --workdir ... --transferfile list \
        --return part-{}.jsonl \
        --return part-{}.log --cleanup \
        korvane-report --format json --jobs 2 --files-from list --null --shard {}/$N \
        --output part-{}.jsonl --joblog part-{}.log --resume
}
cp ../list list
remote || [ $? -le $N ]
cd .. && same remote
echo "GNU parallel recipe: the same records and summary as one run"
