// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a small collection for the scheduler tests: make_collection DIR writes 30 RealMedia
// files of different lengths into DIR and DIR/sub, one of them cut short and one with a Latin-1
// name, and the text file DIR/notes.txt, which the folder walk passes over.
#include "rmwriter/RmWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

rmwriter::RmBuilder Clip(std::int32_t lastTimestamp) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.cont->title = "Collection";
    b.streams[1].typeSpecific = rmwriter::VideoBlock(320, 240, 25, 128);
    for (std::int32_t t = 0; t <= lastTimestamp; t += 40) {
        b.packets.push_back({1, t, 988, std::nullopt, 0, std::nullopt});
        b.packets.push_back({0, t + 5, 288, std::nullopt, 0, std::nullopt});
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_collection DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "sub");
    for (int i = 0; i < 30; ++i) {
        const std::string name = (i % 4 == 0 ? "sub/" : "") + std::string("clip-") +
                                 std::to_string(i) + (i % 2 == 0 ? ".rm" : ".rmvb");
        Clip(2000 + 400 * i).WriteTo(dir / name);
    }
    Clip(3000).WriteTo(dir / "caf\xe9.rm");
    const std::filesystem::path cut = dir / "sub" / "cut.rm";
    Clip(6000).WriteTo(cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    rmwriter::WriteFileBytes(dir / "notes.txt", "not a media file\n");
    return 0;
}
