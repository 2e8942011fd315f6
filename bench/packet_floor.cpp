// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a whole-process analysis, for bench/report_bench.sh: a program that reads the
// header as the analysis does and then visits every packet head it announces, reading the file
// with pread in blocks of 256 KiB, as a program must that survives the file shrinking under it.
// It prints the number of packets and of video packets, so that the work is not optimised away.
//   korvane-packet-floor FILE
#include "realmedia/Error.h"
#include "realmedia/PacketWalk.h"
#include "realmedia/ReadHeader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Counts {
    std::int64_t packets = 0;
    std::int64_t videoPackets = 0;
};

Counts Walk(int fd, const realmedia::ScanParams& params) {
    std::vector<std::uint8_t> block(realmedia::kPacketScanBuffer);
    std::uint64_t blockStart = 0;
    std::size_t blockLength = 0;
    std::uint64_t offset = static_cast<std::uint64_t>(params.firstPacketPos - 1);
    Counts counts;
    for (; counts.packets < params.packetCount; ++counts.packets) {
        if (offset < blockStart || offset + 10 > blockStart + blockLength) {
            const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
            if (got < 10) {
                break; // the file ends, or shrank, inside this head
            }
            blockStart = offset;
            blockLength = static_cast<std::size_t>(got);
        }
        const std::uint8_t* head = block.data() + (offset - blockStart);
        const std::uint32_t size = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                   (std::uint32_t{head[2]} << 8) | head[3];
        const auto stream = static_cast<std::int16_t>((head[4] << 8) | head[5]);
        if (size == 0 || size > 0x7FFFFFFF) {
            break;
        }
        counts.videoPackets += stream == params.videoStream ? 1 : 0;
        offset += size;
    }
    return counts;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-packet-floor FILE\n");
        return 2;
    }
    try {
        realmedia::ScanParams params;
        std::string report;
        realmedia::ReadHeader(realmedia::Input::Open(argv[1]), 1, report, params);
        const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(argv[1]);
            return 1;
        }
        const Counts counts = Walk(fd, params);
        ::close(fd);
        if (std::printf("%lld packets, %lld of the video stream\n",
                        static_cast<long long>(counts.packets),
                        static_cast<long long>(counts.videoPackets)) < 0) {
            return 1;
        }
    } catch (const realmedia::Error& error) {
        std::fprintf(stderr, "korvane-packet-floor: %s\n", error.what());
        return 1;
    }
    return 0;
}
