// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the benchmark files (once; they are reused while they are there) and prints their
// paths, for whole-process benchmarks of korvane-report: bench/report_bench.sh.
//   korvane-bench-file             the large file, about 1,000,000 packets
//   korvane-bench-file N...        one file of about N packets for each N
#include "bench/LargeFile.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::printf("%s\n", bench::LargeFile().c_str());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const long packets = std::strtol(argv[i], nullptr, 10);
        if (packets <= 0 || packets > 100'000'000) {
            std::fprintf(stderr, "korvane-bench-file: %s is no packet count\n", argv[i]);
            return 2;
        }
        std::printf("%s\n", bench::FileOfPackets(static_cast<std::int32_t>(packets)).c_str());
    }
    return 0;
}
