// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/FileDecode.h"
#include "decode/StreamSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Hex(const std::array<std::uint8_t, 16>& sum) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : sum) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15U];
    }
    return hex;
}

class Collect final : public decode::DecodeObserver {
public:
    void Decoded(const decode::StreamSummary& stream, const decode::FrameReport& frame) override {
        if (stream.video) {
            md5s.push_back(frame.md5 ? Hex(*frame.md5) : frame.message);
        }
        if (frame.outcome != decode::Outcome::Ok) {
            bad.push_back(frame);
        }
    }
    std::vector<std::string> md5s;
    std::vector<decode::FrameReport> bad;
};

std::vector<std::string> ReadPictureSums(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> sums;
    std::string dts;
    std::string md5;
    while (in >> dts >> md5) {
        sums.push_back(md5);
    }
    return sums;
}

TEST(DecodeTest, PicturesAndSamplesOfTheSamplesAreFfmpegs) {
    // ffmpeg -i FILE -map 0:v:0 -f framemd5 - (in tests/decode/data), ffmpeg -i FILE -map 0:a:0
    // -f md5 -, and the sum of nb_samples of ffprobe -show_frames -select_streams a:0.
    struct Case {
        const char* name;
        const char* video;
        const char* audio;
        const char* audioMd5;
        std::int64_t samples;
    };
    const Case cases[] = {
        {"allomani_test.rm", "rv30", "cook", "3dcb0ce00a2adee38d7b96afc169c680", 137216},
        {"ffmpeg_rv20_ac3_10s.rm", "rv20", "ac3", "8c0e88653bbc04966e444a3f3962a1ee", 442368},
        {"filetype_fixture-realmedia-video.rm", "rv10", "ac3", "14592420bc920e48447dad213d5d4968",
         179712},
        {"mimetype_rmvb_whole.rmvb", "rv10", "ac3", "5b43934ec9a5069cdc89ea3b348d298c", 267264},
        {"filetype_fixture-realmedia-audio.rm", nullptr, "ac3", "c93215b702e5b6c839b7ce1d265f2a69",
         35328},
        {"hachoir_firstrun.rm", nullptr, "cook", "2c94ce84a9a48edf349f0f92a78a5200", 800768},
    };
    const std::filesystem::path sums = KORVANE_TEST_DATA_DIR "/framemd5";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const realmedia::Input input =
            realmedia::Input::Open(std::string(KORVANE_SAMPLES_DIR "/") + c.name);
        decode::DecodeOptions options;
        options.pictureMd5 = true;
        Collect collect;
        const decode::FileDecodeResult result = decode::DecodeFile(input, options, &collect);
        const decode::StreamSummary* video = nullptr;
        const decode::StreamSummary* audio = nullptr;
        for (const decode::StreamSummary& stream : result.streams) {
            (stream.video ? video : audio) = &stream;
        }
        if (c.video != nullptr) {
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->codec, c.video);
            EXPECT_EQ(collect.md5s, ReadPictureSums(sums / (std::string(c.name) + ".video.txt")));
            EXPECT_EQ(video->errors, 0);
        }
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, c.audio);
        EXPECT_EQ(audio->samples, c.samples);
        EXPECT_EQ(audio->md5, c.audioMd5);
        EXPECT_EQ(audio->errors, 0);
        for (const decode::FrameReport& frame : collect.bad) {
            ADD_FAILURE() << decode::OutcomeName(frame.outcome) << " " << frame.number << " "
                          << frame.message;
        }
    }
}

} // namespace
