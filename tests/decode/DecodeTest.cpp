// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/DecodeCheck.h"
#include "decode/FileDecode.h"
#include "decode/FrameOutcomes.h"
#include "decode/StreamSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Holds the decoder's results on sample files against ffmpeg's, and checks what decoding adds to
// an integrity report. The first test decodes samples through an observer that gathers picture
// sums and failed frames, then compares them with recorded values. Two DecodeCheck tests alter a
// sample's bytes in memory, run integrity::CheckFile, and only then pass its report to
// decode::CheckDecoding, which adds findings and can raise the verdict. The last test looks
// picture sums up by frame number in decode::FrameOutcomes. Sums are compared as lowercase hex,
// the high half of each byte first.
std::string Hex(const std::array<std::uint8_t, 16>& sum) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : sum) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15U];
    }
    return hex;
}

// Picture sums are kept for video only, while bad takes failed frames of either kind, so an audio
// failure is reported too.
class Collect final : public decode::DecodeObserver {
public:
    void Decoded(const decode::StreamSummary& stream, const decode::FrameReport& frame) override {
        if (stream.video) {
            // A video frame without a sum puts its message in the list instead, so the comparison
            // with ffmpeg's list fails at that place and shows why.
            md5s.push_back(frame.md5 ? Hex(*frame.md5) : frame.message);
        }
        if (frame.outcome != decode::Outcome::Ok) {
            bad.push_back(frame);
        }
    }
    std::vector<std::string> md5s;
    std::vector<decode::FrameReport> bad;
};

// Each record is two words: the first is dropped and the sum is kept, in file order. A file that
// cannot be opened gives an empty list and no failure here, so the caller's comparison has to
// notice it.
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
        // Null marks a sample that is checked for audio only.
        const char* video;
        const char* audio;
        const char* audioMd5;
        // Samples per channel, as nb_samples counts them. AC-3 codes 1,536 to a frame, so its
        // totals are whole multiples: 35,328 is 23 frames.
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
        // The last stream of each kind wins, which suits files with at most one of each. The
        // pointers reach into result.streams, so result must outlive them; a kind the file lacks
        // stays null.
        for (const decode::StreamSummary& stream : result.streams) {
            (stream.video ? video : audio) = &stream;
        }
        if (c.video != nullptr) {
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->codec, c.video);
            // Comparing whole lists checks the count and order too: one picture dropped or swapped
            // is a failure.
            EXPECT_EQ(collect.md5s, ReadPictureSums(sums / (std::string(c.name) + ".video.txt")));
            EXPECT_EQ(video->errors, 0);
        }
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, c.audio);
        EXPECT_EQ(audio->samples, c.samples);
        EXPECT_EQ(audio->md5, c.audioMd5);
        EXPECT_EQ(audio->errors, 0);
        // These failures do not stop the test, so each bad frame is named, where the error counts
        // above give only a total.
        for (const decode::FrameReport& frame : collect.bad) {
            ADD_FAILURE() << decode::OutcomeName(frame.outcome) << " " << frame.number << " "
                          << frame.message;
        }
    }
}

} // namespace

namespace {

// The stream buffer iterator takes raw characters, so no byte is skipped as white space. A missing
// file gives an empty vector.
std::vector<std::uint8_t> ReadSample(const char* name) {
    std::ifstream in(std::string(KORVANE_SAMPLES_DIR "/") + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The pointers reach into check.findings: the report must outlive them, and CheckDecoding must
// have added its findings before this is called.
std::vector<const integrity::Finding*> FindingsOf(const integrity::CheckReport& check,
                                                  integrity::Code code) {
    std::vector<const integrity::Finding*> found;
    for (const integrity::Finding& finding : check.findings) {
        if (finding.code == code) {
            found.push_back(&finding);
        }
    }
    return found;
}

TEST(DecodeCheckTest, FindsTheFrameAZeroedStretchBreaksAndWhereItPlaysAgain) {
    // 20,000 zero bytes inside frame 96 of the RV20 sample, as a partial download leaves them:
    // ffmpeg says "illegal ac vlc code at 17x6" for it.
    std::vector<std::uint8_t> bytes = ReadSample("ffmpeg_rv20_ac3_10s.rm");
    // Needs a sample of at least 220,000 bytes. Overwriting keeps the file's length, so sizes and
    // offsets stored outside the hole still hold.
    std::fill(bytes.begin() + 200000, bytes.begin() + 220000, std::uint8_t{0});
    const realmedia::Input input = realmedia::Input::Holding(std::move(bytes), "holed.rm");
    integrity::CheckReport check = integrity::CheckFile(input);
    const std::optional<decode::FileDecodeResult> result = decode::CheckDecoding(input, check);
    ASSERT_TRUE(result);
    EXPECT_EQ(check.verdict, integrity::Verdict::Damaged);
    const auto errors = FindingsOf(check, integrity::Code::DecodeError);
    // One damaged frame gives one finding; the 11 frames skipped after it are counted in
    // video.skipped and not as errors.
    ASSERT_EQ(errors.size(), 1U);
    // The offset is where the packet starts, not the first bad byte: 195,940 lies 4,060 bytes
    // before the hole at 200,000.
    EXPECT_EQ(errors[0]->offset, 195940U); // the packet frame 96 begins in
    EXPECT_EQ(errors[0]->message,
              "stream 0 (rv20), frame 96 at 00:00:03.840: illegal ac vlc code at 17x6");
    const decode::StreamSummary& video = result->streams.at(0);
    EXPECT_EQ(video.errors, 1);
    EXPECT_EQ(video.firstErrorMs, 3840);
    // The frames up to the next keyframe are skipped; it plays again from there.
    ASSERT_EQ(result->plays.size(), 2U);
    // The first range ends where the bad frame begins: 96 frames of 40 ms are 3,840 ms. The 960 ms
    // from there to 4,800 belong to neither range.
    EXPECT_EQ(result->plays[0].fromMs, 0);
    EXPECT_EQ(result->plays[0].toMs, 3840);
    EXPECT_EQ(result->plays[1].fromMs, 4800);
    EXPECT_EQ(video.skipped, 11);
}

TEST(DecodeCheckTest, SaysSoOfACodecWithoutADecoder) {
    std::vector<std::uint8_t> bytes = ReadSample("filetype_fixture-realmedia-audio.rm");
    const std::string dnet = "dnet";
    auto at = std::search(bytes.begin(), bytes.end(), dnet.begin(), dnet.end());
    ASSERT_NE(at, bytes.end());
    // Four characters replace four, so no length or offset in the file changes. With its own code
    // this sample reports the codec as ac3; an unknown code is reported as it stands.
    std::copy_n("xyzw", 4, at);
    const realmedia::Input input = realmedia::Input::Holding(std::move(bytes), "xyzw.rm");
    integrity::CheckReport check = integrity::CheckFile(input);
    // Taken now because CheckDecoding writes to the same report.
    const integrity::Verdict before = check.verdict;
    const std::optional<decode::FileDecodeResult> result = decode::CheckDecoding(input, check);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->streams.size(), 1U);
    EXPECT_FALSE(result->streams[0].hasDecoder);
    EXPECT_EQ(result->streams[0].codec, "xyzw");
    const auto missing = FindingsOf(check, integrity::Code::NoDecoder);
    ASSERT_EQ(missing.size(), 1U);
    EXPECT_EQ(missing[0]->message,
              "stream 0 (xyzw): no decoder for xyzw; its content is not checked");
    // A missing decoder raises the verdict to at least Warnings but never lowers a worse one. This
    // relies on the Verdict values being ordered by severity.
    EXPECT_EQ(check.verdict, std::max(before, integrity::Verdict::Warnings));
    EXPECT_TRUE(result->plays.empty());
}

TEST(DecodeCheckTest, LeavesAFileThatIsNotRealMediaAlone) {
    const realmedia::Input input = realmedia::Input::Holding({'.', 'r', 'a', 0xFD}, "a.ra");
    // CheckFile is not run here, so a finding in the report could only have come from
    // CheckDecoding.
    integrity::CheckReport check;
    EXPECT_FALSE(decode::CheckDecoding(input, check));
    EXPECT_TRUE(check.findings.empty());
}

} // namespace

namespace {

TEST(FrameOutcomesTest, GivesEachFrameItsOwnPictureSumByNumber) {
    // RV20 and RV10 from ffmpeg's encoders have no B frames: the frames in number order are
    // the pictures in the order ffmpeg's framemd5 lists them.
    for (const char* name : {"ffmpeg_rv20_ac3_10s.rm", "filetype_fixture-realmedia-video.rm"}) {
        SCOPED_TRACE(name);
        const realmedia::Input input =
            realmedia::Input::Open(std::string(KORVANE_SAMPLES_DIR "/") + name);
        decode::DecodeOptions options;
        options.pictureMd5 = true;
        decode::FrameOutcomes outcomes;
        decode::DecodeFile(input, options, &outcomes);
        const std::vector<std::string> expected =
            ReadPictureSums(std::filesystem::path(KORVANE_TEST_DATA_DIR "/framemd5") /
                            (std::string(name) + ".video.txt"));
        // Numbers start at 0, so i is both the place in ffmpeg's list and the frame's number.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const decode::FrameOutcomes::Entry* entry =
                outcomes.Find(0, std::nullopt, static_cast<std::int64_t>(i));
            ASSERT_NE(entry, nullptr) << i;
            EXPECT_EQ(entry->outcome, decode::Outcome::Ok);
            ASSERT_TRUE(entry->md5);
            EXPECT_EQ(decode::FrameOutcomes::Hex(*entry->md5), expected[i]) << i;
        }
        // The number after the last must be unknown, so an extra frame fails the test. So does a
        // missing list, since frame 0 is then found.
        EXPECT_EQ(outcomes.Find(0, std::nullopt, static_cast<std::int64_t>(expected.size())),
                  nullptr);
    }
}

} // namespace
