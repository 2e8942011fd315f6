#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# packaging/slurm/ on a real single-node Slurm: slurmctld and slurmd start in a temporary
# folder on free ports (no munge: auth/none and cred/none; no cgroup plugins: proctrack/linuxproc
# and task/none; no accounting), the array runs over a test collection with the summary after it,
# and the merged records, sorted, and the summary must be those of one --jobs 1 run.
#   slurm_array.sh KORVANE_REPORT MAKE_COLLECTION SLURM_DIR
# Exit 77 (skipped) without Slurm's daemons, when not root (slurmd runs the jobs as their
# users), or without a cgroup file system, which slurmd needs even with the plugins above.
set -euo pipefail
report=$(realpath "$1") make_collection=$(realpath "$2") slurm=$(realpath "$3")
for tool in slurmctld slurmd sbatch squeue scontrol; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
        { echo "no $tool: skipped"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
export PATH="$(dirname "$report"):/usr/sbin:$PATH"

work=$(mktemp -d)
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
cd "$work"
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
host=$(hostname -s)
mkdir -p state spool log
cat >slurm.conf <<CONF
ClusterName=korvane-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/none
CredType=cred/none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
SlurmctldTimeout=10
SlurmdTimeout=10
MinJobAge=600
# Four tasks of two processors at once, whatever the machine has.
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=10 State=UP
CONF
export SLURM_CONF=$work/slurm.conf
# The daemons get no descriptor of ours beyond the standard ones, or a caller waiting on a
# pipe would wait for them too.
start() {
    "$@" </dev/null >"log/$1.out" 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    pids+=($!)
}
start slurmctld -D -i -f "$SLURM_CONF"
start slurmd -D -f "$SLURM_CONF"
for _ in $(seq 100); do
    scontrol show node "$host" 2>/dev/null | grep -q 'State=IDLE' && break
    kill -0 "${pids[1]}" 2>/dev/null || break # slurmd has stopped
    sleep 0.1
done
# Slurm 22.05's slurmd loads its cgroup plugin whatever the configuration asks (it has no way to
# turn it off), and stops on a machine without a cgroup file system, as in many containers.
if grep -q 'Unable to initialize cgroup plugin' log/slurmd.out 2>/dev/null; then
    echo "no cgroup file system at /sys/fs/cgroup, which slurmd needs: skipped"
    exit 77
fi
if ! scontrol show node "$host" 2>/dev/null | grep -q 'State=IDLE'; then
    echo "Slurm did not start:" >&2
    tail -n 20 log/* >&2
    exit 1
fi

"$make_collection" "$work/col"
find "$work/col" -type f \( -iname '*.rm' -o -iname '*.rmvb' \) -print0 >list
korvane-report --format json --jobs 1 --files-from list --null >single.jsonl || [ $? -eq 1 ]
korvane-report --summarize --format json single.jsonl >single-summary.json

read -r array summary < <("$slurm/submit.sh" 4 "$work/list" "$work/out")
# squeue answers at once; sbatch --wait polls slowly.
for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$array,$summary" 2>/dev/null)" ] && break
    [ -n "${KORVANE_TRACE-}" ] && squeue -h -o "%i %T %r" # the jobs as they go
    sleep 0.1
done
if [ -n "$(squeue -h -j "$array,$summary")" ]; then
    echo "the jobs did not end:" >&2
    squeue >&2
    tail -n 20 log/* out/slurm-* >&2
    exit 1
fi
ls out
cat out/part-*.jsonl | sort | cmp - <(sort single.jsonl)
cmp out/summary.json single-summary.json
[ "$(cat out/part-*.log | wc -l)" -eq "$(wc -l <single.jsonl)" ]
# Every task ended, so the summary job did too.
for task in 0 1 2 3; do [ -f "out/part-$task.end" ]; done
scontrol show job "$summary" | grep -q 'JobState=COMPLETED'
# A task that did not end (killed, cancelled) leaves no mark: the summary says so and fails.
rm out/part-2.end
status=0
bash "$slurm/korvane-summarize.sbatch" "$work/out" 4 "$work/list" 2>err.txt || status=$?
[ "$status" -eq 1 ]
grep -q "^korvane-summarize: 3 of 4 shards ended (not: 2); the summary holds $(wc -l <single.jsonl) files of the $(tr -cd '\0' <list | wc -c) names in " err.txt ||
    { cat err.txt >&2; exit 1; }
echo "Slurm array: the same records and summary as one run"
