// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the benchmark files (once; they are reused while they are there) and prints their
// paths, for whole-process benchmarks of korvane-report: bench/report_bench.sh.
//   korvane-bench-file                          the large file, about 1,000,000 packets
//   korvane-bench-file N...                     one file of about N packets for each N
//   korvane-bench-file --multi-rate S N PATH    S multi-rate streams of N substreams, to PATH
//   korvane-bench-file --mdpr-heads N PATH      N MDPR chunks of only their head, to PATH
#include "bench/LargeFile.h"
#include "rmwriter/RmWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// A count of 1 to most, else 0.
long CountOf(const char* text, long most) {
    const long count = std::strtol(text, nullptr, 10);
    return count > 0 && count <= most ? count : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::printf("%s\n", bench::LargeFile().c_str());
        return 0;
    }
    if (std::strcmp(argv[1], "--multi-rate") == 0 || std::strcmp(argv[1], "--mdpr-heads") == 0) {
        const bool multiRate = std::strcmp(argv[1], "--multi-rate") == 0;
        const int needed = multiRate ? 5 : 4;
        const long first = argc == needed ? CountOf(argv[2], multiRate ? 65'536 : 1'000'000) : 0;
        const long second = multiRate && argc == needed ? CountOf(argv[3], 65'535) : 1;
        if (first == 0 || second == 0) {
            std::fprintf(stderr, "korvane-bench-file: usage: --multi-rate STREAMS SUBSTREAMS "
                                 "PATH, or --mdpr-heads COUNT PATH\n");
            return 2;
        }
        try {
            rmwriter::WriteFileBytes(
                argv[needed - 1], multiRate ? rmwriter::MultiRateStreamsFile(
                                                  static_cast<int>(first), static_cast<int>(second))
                                            : rmwriter::MdprHeadsFile(static_cast<int>(first)));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "korvane-bench-file: %s\n", error.what());
            return 1;
        }
        std::printf("%s\n", argv[needed - 1]);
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
