#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The ratios of bench/report_bench.sh's first two parts, timed interleaved: every round runs each
# command once, in an order that turns from round to round, and each ratio is the median over
# the rounds of the ratio within a round. On a shared or virtual machine, whose speed drifts
# from one second to the next, this holds steadier than timing each command's runs in a row.
# Every run is mostly the kernel's copy of the file, whose speed follows how busy the machine's
# memory is, so the ratios move with it; the user CPU time of each command, printed last, does
# not, and shows what a change to the program's own work did.
#   bench/paired_bench.py [BUILD_DIR [ROUNDS]]   (default build-release, 60 rounds)
import os
import resource
import statistics
import subprocess
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
report = os.path.join(build, "app", "korvane-report")
# About 457,000 packets: two hours of the benchmark file's shape.
two_hours = subprocess.run([os.path.join(build, "bench", "korvane-bench-file"), "457000"],
                           check=True, capture_output=True, text=True).stdout.strip()
commands = {
    "floor": [os.path.join(build, "bench", "korvane-packet-floor"), two_hours],
    "text": [report, "--format", "text", two_hours],
    "json": [report, "--format", "json", two_hours],
    "check": [report, "--check", two_hours],
    "frames csv": [report, "--frames", "--format", "csv", two_hours],
    "frames json": [report, "--frames", "--format", "json", two_hours],
}
names = list(commands)
times = {name: [] for name in names}
user = {name: [] for name in names}
with open(os.devnull, "w") as null:
    def run(name):
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
        start = time.perf_counter()
        subprocess.run(commands[name], stdout=null, stderr=null, check=True)
        elapsed = (time.perf_counter() - start) * 1000
        return elapsed, (resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime - before) * 1000

    for name in names:  # the page cache and the programs warm
        for _ in range(3):
            run(name)
    for r in range(rounds):
        for name in names[r % len(names):] + names[:r % len(names)]:
            elapsed, cpu = run(name)
            times[name].append(elapsed)
            user[name].append(cpu)


def ratio(a, b):
    return statistics.median(x / y for x, y in zip(times[a], times[b]))


print(f"{two_hours}, {rounds} rounds; medians: " +
      ", ".join(f"{name} {statistics.median(times[name]):.1f} ms" for name in names))
print(f"text / floor {ratio('text', 'floor'):.2f} (aim 1.25)")
for name, aim in (("json", 1.15), ("check", 1.5), ("frames csv", 1.5), ("frames json", 2)):
    print(f"{name} / text {ratio(name, 'text'):.2f} (aim {aim})")
print("user CPU, medians: " + ", ".join(f"{name} {statistics.median(user[name]):.1f} ms"
                                         for name in names))
