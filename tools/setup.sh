#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets Korvane up on Debian 12 and builds it:
#   tools/setup.sh run    install what the build and the programs need, build the programs (no
#                         tests), start the desktop program
#   tools/setup.sh test   install that and what the tests need, build, run all tests
#   tools/setup.sh deps   only install what is missing of both (what CI needs)
#   tools/setup.sh package  install what is missing, build the release preset, make the Debian
#                           package with CPack, check it with lintian and its dependencies,
#                           and print its path
#   tools/setup.sh bench  install what is missing, build the release preset, run the
#                         whole-process benchmarks (bench/report_bench.sh, bench/decode_bench.sh)
# Needs root (or sudo) only when a package is missing; a machine that has them all is not
# asked for anything and needs no network. KORVANE_JOBS=N runs the build and the tests N jobs at
# a time (default: the number of processors).
set -euo pipefail

cd "$(dirname "$0")/.."

# What the build and the programs need: `run` installs these alone. fonts-liberation so that
# Arial, the windows' font, resolves to a font with the same metrics.
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev fonts-liberation
    libsimdjson-dev       # reading JSON lines: job logs, the collection summary
    libavcodec-dev libavutil-dev # decoding the frames: --decode, the frames' checksums
    libswscale-dev # the keyframes' pictures: --contact-sheet, --thumbnails
    libebml-dev libmatroska-dev  # writing the Matroska copies of --remux
    libdeflate-dev               # the CRC-32 of their clusters
)
# What the tests and CI add: `test` and `deps` install these too. xvfb and xauth for running
# the windows without a desktop (screenshots); the validators and man for the test of the
# installed tree.
test_packages=(
    clang libclang-rt-14-dev # clang 14, libFuzzer and the sanitizer runtimes
    clang-format clang-tidy  # the formatting and the core's clang-tidy checks of CI
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth
    desktop-file-utils appstream man-db
    python3-jsonschema jq # the JSON output's schema test; jq for the README's examples
    locales               # localedef's sources: the JSON test builds a German locale
    libxml2-utils         # xmllint: the SVG plot is well-formed XML
    ffmpeg                # ffprobe reads the repaired copies as it reads their originals
    mkvtoolnix mediaconch # mkvmerge, mkvinfo and MediaConch read the Matroska copies
    strace                # the test that every mode opens its file once counts the opens
    parallel rsync slurm-wlm # the scheduler recipes' tests: GNU parallel, a one-node Slurm
)
# Making and checking the Debian package: dpkg-shlibdeps finds its dependencies, file tells
# CPack which files are programs.
package_packages=(dpkg-dev file lintian)
# The whole-process benchmarks time korvane-report with hyperfine.
bench_packages=(hyperfine)

jobs=${KORVANE_JOBS:-$(nproc)}

usage() {
    echo "usage: tools/setup.sh run|test|deps|package|bench" >&2
    exit 2
}

install_missing() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# The build of the default preset; `run` leaves out the tests and the benchmarks, which need
# the test packages.
build() {
    cmake --preset default "$@"
    cmake --build --preset default --parallel "$jobs"
}

# The sample the build puts beside the program, else a real file of the tests.
sample_file() {
    local candidate
    for candidate in build/app/korvane-sample.rmvb tests/data/samples/*.rm; do
        if [ -f "$candidate" ]; then
            echo "$candidate"
            return
        fi
    done
}

run() {
    if [ -x build/app/korvane ]; then
        if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
            exec build/app/korvane "$@"
        fi
        echo "No desktop session (DISPLAY is not set): showing the command-line report instead." >&2
        echo "Start the windows from a desktop with: build/app/korvane" >&2
    fi
    local sample
    sample=$(sample_file)
    if [ -z "$sample" ]; then
        echo "No sample RealMedia file found; try: build/app/korvane-report --header FILE" >&2
        exit 1
    fi
    build/app/korvane-report --header "$sample"
    build/app/korvane-report "$sample"
}

run_tests() {
    ctest --preset default --parallel "$jobs"
}

# The release build, installed under /usr as the package puts it; CPack writes
# build-release/package/korvane_<version>_<arch>.deb.
package() {
    cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr
    cmake --build --preset release --parallel "$jobs"
    rm -f build-release/package/korvane_*.deb
    (cd build-release && cpack -G DEB)
    local deb
    deb=$(ls build-release/package/korvane_*.deb)
    echo "--- lintian $deb"
    # An error fails the command; warnings and notes are shown.
    lintian --fail-on error --info "$deb"
    # The libraries the programs link are the package's dependencies, as shlibdeps found them.
    local depends library
    depends=$(dpkg-deb --field "$deb" Depends)
    echo "--- Depends: $depends"
    for library in libavcodec libavutil libswscale libebml libmatroska libsimdjson libqt6core; do
        if ! grep -Eq "(^|[ ,])$library[0-9]" <<<"$depends"; then
            echo "$deb does not depend on $library" >&2
            exit 1
        fi
    done
    echo "$deb"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
run)
    install_missing "${run_packages[@]}"
    build -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
    run "$@"
    ;;
test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON
    run_tests
    ;;
deps)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    ;;
package)
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${package_packages[@]}"
    package
    ;;
bench)
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
    cmake --preset release
    cmake --build --preset release --parallel "$jobs"
    bench/report_bench.sh build-release
    bench/decode_bench.sh build-release
    ;;
*)
    usage
    ;;
esac
