// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a collection of small RealMedia files for bench/collection_bench.sh:
//   korvane-bench-collection DIR COUNT
// COUNT files of 1 to 3 seconds (about 8 to 25 KB), a thousand to a folder, each a little
// different from the others.
#include "rmwriter/RmWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-bench-collection DIR COUNT\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
        b.streams[1].typeSpecific = rmwriter::VideoBlock(320, 240, 25, 128);
        const std::int32_t last = 1000 + static_cast<std::int32_t>(i % 5) * 500;
        for (std::int32_t t = 0; t <= last; t += 40) {
            rmwriter::Packet video;
            video.stream = 1;
            video.timestamp = t;
            video.payloadBytes = 200 + static_cast<std::int32_t>((t + i) % 100);
            video.flags = t % 1000 == 0 ? std::uint8_t{2} : std::uint8_t{0};
            b.packets.push_back(video);
            rmwriter::Packet audio;
            audio.timestamp = t + 5;
            audio.payloadBytes = 100;
            b.packets.push_back(audio);
        }
        const std::filesystem::path folder = dir / ("d" + std::to_string(i / 1000));
        std::filesystem::create_directories(folder);
        b.WriteTo(folder / ("clip-" + std::to_string(i) + ".rm"));
    }
    return 0;
}
