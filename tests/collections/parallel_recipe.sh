#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The GNU parallel recipe of docs/collections.md, run as written, with its logins: "4/:" (this
# machine) and two remote ones, host1 and host2, whose ssh is a stand-in that runs the command
# here in a home folder of each host's own (the list goes there, the parts come back, through
# rsync). The records, sorted, and the summary must be those of one --jobs 1 run; run again,
# the failed jobs find nothing new to do; a shard cut short and run again on another host goes
# on from where it stopped.
#   parallel_recipe.sh KORVANE_REPORT MAKE_COLLECTION FAKESSH
# Exit 77 (skipped) without GNU parallel or rsync. KORVANE_KEEP=1 keeps the work folder.
set -euo pipefail
report=$(realpath "$1") make_collection=$(realpath "$2") fakessh=$(realpath "$3")
for tool in parallel rsync; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap '[ -n "${KORVANE_KEEP-}" ] || rm -rf "$work"' EXIT
export PATH="$(dirname "$report"):$PATH" HOME="$work/home"
# The run's folder is below the home folder: --workdir . is then the same folder below each
# remote home.
mkdir -p "$HOME/run"
cd "$HOME/run"
"$make_collection" "$work/col"

# One run, the reference. A name of the list that is not there fails the job of its shard.
{
    find "$work/col" -type f \( -iname '*.rm' -o -iname '*.rmvb' \) -print0
    printf '%s\0' "$work/col/gone.rm"
} >list
korvane-report --format json --jobs 1 --files-from list --null >"$work/single.jsonl" || [ $? -eq 1 ]
korvane-report --summarize --format json "$work/single.jsonl" >"$work/single-summary.json"

same() { # the parts hold the records of the reference, and sum up to its summary
    cat part-*.jsonl | sort | cmp - <(sort "$work/single.jsonl")
    korvane-report --summarize --format json part-*.jsonl | cmp - "$work/single-summary.json"
    [ "$(cat part-*.log | wc -l)" -eq "$(wc -l <"$work/single.jsonl")" ]
}

# The recipe of the docs, with N=8: the job whose shard holds gone.rm ends with 1.
printf '4/:\n8/host1\n8/host2\n' >logins
N=8
recipe() {
    touch $(seq -f part-%g.jsonl 0 $((N - 1))) $(seq -f part-%g.log 0 $((N - 1)))
    seq 0 $((N - 1)) | parallel --will-cite --ssh "$fakessh" \
        --sshloginfile logins --joblog parallel.log --resume-failed \
        --workdir . --transferfile list --transferfile part-{}.jsonl --transferfile part-{}.log \
        --return part-{}.jsonl --return part-{}.log \
        korvane-report --format json --jobs 2 --files-from list --null --shard {}/$N \
            --output part-{}.jsonl --joblog part-{}.log --resume
}
recipe || [ $? -le $N ]
same
# The jobs ran here and on both hosts (parallel.log's second column).
for login in : host1 host2; do
    cut -f2 parallel.log | grep -qx -- "$login" || { echo "no job ran on $login" >&2; exit 1; }
done

# Again: the job that failed runs again and fails again (its log names the failed file), and
# the others are not run again.
recipe && { echo "a run again over a failed file exited 0" >&2; exit 1; }
same

# A shard cut short where it ran (host1, else here), as a job that was stopped leaves it, and
# marked failed: run again on host2, it takes its part along and reads only the files that are
# not done. The shard is one of at least two files: which shards ran where depends on timing.
shard=
for login in host1 :; do
    for s in $(awk -F'\t' -v login="$login" '$2 == login { print $1 - 1 }' parallel.log); do
        if [ "$(wc -l <"part-$s.log")" -ge 2 ]; then
            shard=$s
            break 2
        fi
    done
done
[ -n "$shard" ]
head -n 1 "part-$shard.log" >first
mv first "part-$shard.log"
awk -F'\t' -v OFS='\t' -v seq=$((shard + 1)) '$1 == seq { $7 = 1 } { print }' parallel.log \
    >marked
mv marked parallel.log
printf '8/host2\n' >logins
before=$(head -n 1 "part-$shard.log")
recipe || [ $? -le $N ]
same
[ "$(head -n 1 "part-$shard.log")" = "$before" ] # the file done before was not read again
[ "$(awk -F'\t' -v seq=$((shard + 1)) '$1 == seq { host = $2 } END { print host }' parallel.log)" = host2 ]
echo "GNU parallel recipe: the same records and summary as one run, here and on two hosts"
