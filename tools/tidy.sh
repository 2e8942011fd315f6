#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy over the project's own sources: the core (the plain C++ libraries without Qt), the
# code page table, korvane-report's work on files, the windows and the programs, with the checks
# of .clang-tidy (a folder's own .clang-tidy may narrow them), whose findings are errors:
#   tools/tidy.sh [BUILD_DIR]   (default build/, configured by a preset: it needs
#                                compile_commands.json and the generated headers)
# KORVANE_JOBS=N runs N clang-tidy processes at a time (default: the number of processors).
set -euo pipefail

cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${KORVANE_JOBS:-$(nproc)}

if [ ! -f "$build/compile_commands.json" ]; then
    echo "tools/tidy.sh: $build/compile_commands.json is missing; configure first (cmake --preset default)" >&2
    exit 2
fi

# The core's folders, the decoding and the Matroska writer; of plot/ only the layout (PlotRender
# paints with Qt); then report/, ui/ with its subfolders, app/ and the programs of tools/.
mapfile -t files < <(git ls-files 'realmedia/*.cpp' 'analysis/*.cpp' 'measure/*.cpp' \
    'integrity/*.cpp' 'repair/*.cpp' 'rmwriter/*.cpp' 'plot/*.cpp' 'codepage/*.cpp' \
    'summary/*.cpp' 'frames/*.cpp' 'decode/*.cpp' 'remux/*.cpp' \
    'report/*.cpp' 'ui/*.cpp' 'app/*.cpp' 'tools/*.cpp' |
    grep -v '^plot/PlotRender\.cpp$')
echo "clang-tidy: ${#files[@]} files, $jobs at a time"
# The build's GCC-only warning options mean nothing to clang; -Wno-unknown-warning-option lets
# clang-tidy read those compile commands.
# Each run counts the warnings it hid in the system's headers; only the findings are shown.
set +e
printf '%s\n' "${files[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>&1 |
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$'
status=${PIPESTATUS[1]}
set -e
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found something (see above)" >&2
    exit 1
fi
echo "clang-tidy: no findings"
