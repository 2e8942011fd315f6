// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameBytes.h"
#include "decode/Md5.h"
#include "frames/FileFrames.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/DataWalk.h"
#include "realmedia/PacketWalk.h"
#include "rmwriter/VideoSubpackets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace rmwriter;
using frames::Frame;
using frames::VideoCodec;

namespace {

// Checks that video packets are put together into the bytes a decoder takes: a table of the parts,
// then their data. Two tests build packets by hand, pass them through Gather to a
// frames::FrameBytes, and compare the frames it hands back with Layout. The last test runs
// frames::WalkFrameBytes over sample files and compares sizes and MD5s with ffmpeg's, then walks
// each file again through frames::FileFrames to show that both ways describe the same frames.
// Packets go in by file order, and Finish comes last.
struct In {
    std::int32_t timestamp;
    bool key;
    std::string payload;
};

// The bytes are copied out of the callback's data, so they can be checked after the assembler is
// gone.
struct Got {
    Frame frame;
    std::string bytes;
    bool capped;
};

std::vector<Got> Gather(const std::vector<In>& packets) {
    frames::FrameBytes assembler(VideoCodec::RV40);
    std::vector<Got> done;
    const auto take = [&done](const frames::FrameData& data) {
        done.push_back(
            {data.frame, std::string(data.bytes.begin(), data.bytes.end()), data.capped});
        // Checked for each frame Gather receives, so the size in the frame's record cannot drift
        // from the data handed over with it.
        EXPECT_EQ(data.Data().size(), data.frame.bytes);
    };
    std::uint64_t offset = 1000;
    for (const In& in : packets) {
        realmedia::PacketHead head;
        head.offset = offset;
        head.timestamp = in.timestamp;
        head.flags = in.key ? realmedia::kKeyframeFlag : 0;
        // The packet head takes 12 bytes before the payload: 100 bytes of payload at offset 1,000
        // put the next packet at 1,112. The sum must fit in 16 bits.
        head.length = static_cast<std::uint16_t>(12 + in.payload.size());
        assembler.Add(head, reinterpret_cast<const std::uint8_t*>(in.payload.data()),
                      in.payload.size(), false, take);
        offset += head.length;
    }
    // Hands over the frame still open. Without it, a frame at the end whose last part never came
    // would be missing from the result.
    assembler.Finish(take);
    return done;
}

// A slice table of parts at these offsets, then data.
std::string Layout(const std::vector<std::uint32_t>& offsets, const std::string& data) {
    // The first byte is the number of parts less one, so three parts give 2. There must be at
    // least one offset.
    std::string out(1, static_cast<char>(offsets.size() - 1));
    for (const std::uint32_t offset : offsets) {
        // An entry is the number 1 and then the offset, each 32 bits with the lowest byte first.
        // Three parts put 1 + 3 * 8 = 25 bytes before the data.
        for (const std::uint32_t value : {1U, offset}) {
            for (int shift = 0; shift < 32; shift += 8) {
                out += static_cast<char>((value >> shift) & 0xFF);
            }
        }
    }
    return out + data;
}

TEST(FrameBytesTest, GivesEachFrameWithItsSliceTable) {
    const std::string a = FrameData(kRv40I, 300);
    const std::string b = FrameData(kRv40P, 20);
    const std::string c = FrameData(kRv40P, 90);
    const std::string d = FrameData(kRv40B, 7);
    const std::string e = FrameData(kRv40P, 60);
    const std::vector<Got> got = Gather({
        {0, true, VideoPart(1, 300, 0, 5, a.substr(0, 100))},
        {0, false, VideoPart(2, 300, 100, 5, a.substr(100, 100))},
        {0, false, VideoLast(3, 300, 5, a.substr(200))},
        {40, false, VideoWhole(b)},
        // A frame whose middle part is lost: the parts that are there, each in the table.
        {80, false, VideoPart(1, 90, 0, 6, c.substr(0, 30))},
        {80, false, VideoLast(3, 90, 6, c.substr(60))},
        // Two frames in one packet, then a frame whose last part never comes.
        {120, false, VideoMultiple(120, 7, d) + VideoMultiple(160, 8, b)},
        {200, false, VideoPart(1, 60, 0, 9, e.substr(0, 40))},
    });
    // Eight packets give six frames. The assertion is fatal because the indexing below depends on
    // it.
    ASSERT_EQ(got.size(), 6U);
    EXPECT_EQ(got[0].bytes, Layout({0, 100, 200}, a));
    EXPECT_TRUE(got[0].frame.complete);
    EXPECT_EQ(got[0].frame.packets, 3U);
    EXPECT_EQ(got[1].bytes, Layout({0}, b));
    // Offsets count in the bytes gathered, not in the frame as sent: the last part began at 60,
    // but with the middle 30 bytes lost it sits at 30.
    EXPECT_EQ(got[2].bytes, Layout({0, 30}, c.substr(0, 30) + c.substr(60)));
    EXPECT_FALSE(got[2].frame.complete);
    EXPECT_EQ(got[3].bytes, Layout({0}, d));
    EXPECT_EQ(got[3].frame.timestampMs, 120);
    EXPECT_EQ(got[4].bytes, Layout({0}, b));
    // Both frames came in the packet stamped 120, so this time is the one given with the frame
    // inside the packet.
    EXPECT_EQ(got[4].frame.timestampMs, 160);
    EXPECT_EQ(got[5].bytes, Layout({0}, e.substr(0, 40)));
    EXPECT_FALSE(got[5].frame.complete);
    for (const Got& frame : got) {
        EXPECT_FALSE(frame.capped);
    }
}

TEST(FrameBytesTest, TellsTheOpenFrameFromTheNextWhenAPartHasNoData) {
    const std::string a = FrameData(kRv40I, 50);
    // The open frame's last part never comes; a new frame's first part has no data.
    const std::vector<Got> got = Gather({
        {0, true, VideoPart(1, 80, 0, 1, a)},
        {40, false, VideoPart(1, 10, 0, 2, "")},
        {40, false, VideoLast(2, 10, 2, std::string(10, '\x22'))},
    });
    // The first frame has only 50 of its 80 bytes when the next one starts, and the part that
    // starts it adds no bytes that could mark the change.
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0].bytes, Layout({0}, a));
    // The empty part keeps its entry, so both parts start at 0. The second brings all 10 bytes,
    // which makes the frame complete.
    EXPECT_EQ(got[1].bytes, Layout({0, 0}, std::string(10, '\x22')));
    EXPECT_TRUE(got[1].frame.complete);
}

// What ffmpeg's demuxer hands a RealVideo decoder, packet by packet: the size and MD5 of each
// (ffmpeg -i FILE -map 0:v -c copy -f framemd5 -, in tests/data/framemd5).
struct Expected {
    std::size_t size;
    std::string md5;
};

// Reading stops at the first line that does not parse. A missing file gives an empty list, which
// the count check in the test catches.
std::vector<Expected> ReadCopySums(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<Expected> sums;
    Expected line;
    while (in >> line.size >> line.md5) {
        sums.push_back(line);
    }
    return sums;
}

// The two lists run in parallel, one entry in each per frame. The stream number is ignored, so
// this suits files with a single video stream, which the test asserts.
class Collect final : public frames::FrameSink {
public:
    void VideoFrame(std::int16_t, std::optional<std::int32_t>,
                    const frames::FrameData& data) override {
        got.push_back({data.bytes.size(), decode::Md5::Of(data.bytes)});
        frames.push_back(data.frame);
    }
    std::vector<Expected> got;
    std::vector<Frame> frames;
};

TEST(FrameBytesTest, FramesOfTheSamplesAreWhatFfmpegsDemuxerGivesTheDecoder) {
    const std::filesystem::path sums = KORVANE_TEST_DATA_DIR "/framemd5";
    for (const char* name : {"allomani_test.rm", "ffmpeg_rv20_ac3_10s.rm",
                             "filetype_fixture-realmedia-video.rm", "mimetype_rmvb_whole.rmvb"}) {
        SCOPED_TRACE(name);
        const realmedia::Input input =
            realmedia::Input::Open(std::string(KORVANE_SAMPLES_DIR "/") + name);
        Collect collect;
        frames::WalkFrameBytes(input, collect);
        const std::vector<Expected> expected =
            ReadCopySums(sums / (std::string(name) + ".copy.txt"));
        // Guards the indexing below. A fatal failure leaves the whole test, so the samples after
        // this one are then not checked.
        ASSERT_EQ(collect.got.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(collect.got[i].size, expected[i].size) << "frame " << i;
            ASSERT_EQ(collect.got[i].md5, expected[i].md5) << "frame " << i;
        }

        // The frames are the frame list's, field for field.
        realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
        frames::FileFrames list(realmedia::ReadEveryMdpr(file), true);
        const realmedia::WalkPlan plan = realmedia::PlanDataWalk(file);
        realmedia::DataWalk walk(file, plan);
        realmedia::ScanItem item;
        while (walk.Next(item)) {
            if (item.kind != realmedia::ScanItem::Kind::Packet) {
                continue;
            }
            // A packet whose stream has no lane in the list is passed over.
            if (frames::FileFrames::Lane* lane = list.LaneOf(item.head)) {
                std::size_t size = 0;
                bool cut = false;
                // Fills size and cut, which Add needs along with the payload. The payload is used
                // before walk.Next reads on through the same file reader.
                const std::uint8_t* payload = frames::PayloadOf(item.head, file, size, cut);
                list.Add(*lane, item.head, payload, size, cut);
            }
        }
        // Must come before Streams, so that the file's last frame is not left open.
        list.Finish();
        const std::vector<frames::StreamFrames> streams = list.Streams();
        ASSERT_EQ(streams.size(), 1U);
        EXPECT_EQ(streams[0].frames, collect.frames);
    }
}

} // namespace
