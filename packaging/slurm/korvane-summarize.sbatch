#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The summary of the parts an array of korvane-array.sbatch wrote:
#   sbatch --dependency=afterany:ARRAY_JOB korvane-summarize.sbatch OUTDIR
# writes OUTDIR/summary.txt and OUTDIR/summary.json.
#SBATCH --job-name=korvane-summary
set -euo pipefail
out=$1
korvane-report --summarize "$out"/part-*.jsonl >"$out/summary.txt"
korvane-report --summarize --format json "$out"/part-*.jsonl >"$out/summary.json"
