#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One shard of a collection per array task:
#   sbatch --array=0-$((N - 1)) korvane-array.sbatch LIST OUTDIR [OPTIONS...]
# LIST holds the names of the files, NUL-separated (find ... -print0 > LIST), on a folder every
# node sees; task K of N writes OUTDIR/part-K.jsonl and its job log OUTDIR/part-K.log. A task
# that is requeued, or submitted again, continues where it stopped (--resume). OPTIONS go to
# korvane-report (--check, say). submit.sh submits it with the summary after it.
# A task whose run went to its end (every file of the shard read, or failed on its own) writes
# OUTDIR/part-K.end with korvane-report's exit status; a task killed, cancelled or out of time
# writes none, and the summary then says that shards are missing.
#SBATCH --job-name=korvane
#SBATCH --requeue
#SBATCH --cpus-per-task=2
set -euo pipefail
list=$1 out=$2
shift 2
count=${SLURM_ARRAY_TASK_COUNT:?submit as an array: sbatch --array=0-N-1}
task=${SLURM_ARRAY_TASK_ID:?submit as an array: sbatch --array=0-N-1}
mkdir -p "$out"
rm -f "$out/part-$task.end"
status=0
korvane-report --format json --jobs "${SLURM_CPUS_PER_TASK:-1}" "$@" \
    --files-from "$list" --null --shard "$task/$count" \
    --output "$out/part-$task.jsonl" --joblog "$out/part-$task.log" --resume || status=$?
# 0, 1 (some files failed) and 3 (damaged files, with --check) end a whole run; 2 is a usage
# error, and more a stop by a signal or a failed write.
case $status in
0 | 1 | 3) echo "$status" >"$out/part-$task.end" ;;
esac
exit "$status"
