#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# --remux against mkvmerge and a plain copy, side by side in one run: the two-hour benchmark
# file and an ffmpeg-made file of several minutes, page cache warm, every copy into the same
# fresh folder. Every round runs each command once, in an order that turns from round to round;
# each ratio is the median over the rounds of the ratio within a round. Last, the most memory
# --remux takes for each file (the aim is below 50 MB; for time, no slower than mkvmerge and
# within 1.5 x cp). Beside them, two floors: cp followed by a flush of the copy to the disk
# (--remux flushes its copy before the rename, as --repair does; cp and mkvmerge do not), and
# korvane-report's start alone (--version), which every file's run pays.
#   bench/remux_bench.py [BUILD_DIR [ROUNDS]]   (default build-release, 15 rounds)
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
report = os.path.join(build, "app", "korvane-report")
work = tempfile.mkdtemp(prefix="korvane-remux-bench-")
# About 457,000 packets: two hours of the benchmark file's shape.
two_hours = subprocess.run([os.path.join(build, "bench", "korvane-bench-file"), "457000"],
                           check=True, capture_output=True, text=True).stdout.strip()
minutes = os.path.join(work, "minutes.rm")
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=size=640x480:rate=25", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100", "-t", "300", "-c:v", "rv20", "-b:v",
                "1500k", "-g", "50", "-c:a", "ac3", "-b:a", "128k", minutes], check=True)
out = os.path.join(work, "out")


def commands(source):
    target = os.path.join(out, "copy.mkv")
    return {
        "remux": [report, "--remux", out, source],
        "mkvmerge": ["mkvmerge", "-q", "-o", target, source],
        "cp": ["cp", source, target],
        "cp+sync": ["sh", "-c", 'cp "$1" "$2" && sync "$2"', "sh", source, target],
        "start": [report, "--version"],
    }


def run(command):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    # mkvmerge exits 1 for warnings, with the file written.
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"{command} failed")
    return elapsed, usage.ru_maxrss / 1024


for label, source in (("two-hour benchmark file", two_hours), ("ffmpeg, 5 minutes", minutes)):
    cmds = commands(source)
    names = list(cmds)
    for name in names:  # warm the page cache and the programs
        run(cmds[name])
    times = {name: [] for name in names}
    memory = {name: 0.0 for name in names}
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for name in order:
            elapsed, rss = run(cmds[name])
            times[name].append(elapsed)
            memory[name] = max(memory[name], rss)
    size = os.path.getsize(source) / 1e6
    print(f"{label}: {size:.0f} MB, {rounds} rounds")
    for name in names:
        print(f"  {name:9} median {statistics.median(times[name]) * 1000:8.1f} ms, "
              f"most memory {memory[name]:6.1f} MB")
    for a, b in (("remux", "mkvmerge"), ("remux", "cp"), ("remux", "cp+sync")):
        ratios = [x / y for x, y in zip(times[a], times[b])]
        print(f"  {a} / {b}: {statistics.median(ratios):.2f} x")
    work_alone = [x - y for x, y in zip(times["remux"], times["start"])]
    print(f"  remux less the start: median {statistics.median(work_alone) * 1000:.1f} ms")
shutil.rmtree(work, ignore_errors=True)
