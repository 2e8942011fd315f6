// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a benchmark recording of about PACKETS packets (bench/LargeFile.h), or finds the one
// already made, and prints its path: for timing whole processes (hyperfine) on a known file.
//   korvane-bench-file PACKETS
#include "bench/LargeFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const long packets = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (packets <= 0 || packets > 50'000'000) {
        std::fprintf(stderr, "usage: korvane-bench-file PACKETS (1 to 50000000)\n");
        return 2;
    }
    std::printf("%s\n", bench::FileOfPackets(static_cast<std::int32_t>(packets)).c_str());
    return 0;
}
