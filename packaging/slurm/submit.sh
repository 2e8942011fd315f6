#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Submits a collection to Slurm: N array tasks, one shard each, and the summary once they have
# all ended (afterany: a task that met a failing file still gives its records; a task that was
# killed or cancelled makes the summary say which shards are missing, and fail).
#   submit.sh N LIST OUTDIR [OPTIONS...]
# Prints the two job ids. The scripts' own output goes to OUTDIR/slurm-*.out.
set -eu
here=$(dirname "$0")
n=$1 list=$2 out=$3
shift 3
mkdir -p "$out"
array=$(sbatch --parsable --array="0-$((n - 1))" --output="$out/slurm-%A_%a.out" \
    "$here/korvane-array.sbatch" "$list" "$out" "$@")
array=${array%%;*}
summary=$(sbatch --parsable --dependency="afterany:$array" --output="$out/slurm-%j.out" \
    "$here/korvane-summarize.sbatch" "$out" "$n" "$list")
echo "$array ${summary%%;*}"
