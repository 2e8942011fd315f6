// SPDX-License-Identifier: GPL-3.0-or-later
// The frames agree with what ffprobe assembles and decodes: on the samples ffmpeg reads, on
// files ffmpeg writes here (RV10 and RV20, several GOP lengths and frame sizes, with and without
// audio), and on ffmpeg's frames laid into packets as other producers lay them. Skipped without
// ffmpeg and ffprobe.
#include "frames/FrameAssembler.h"
#include "frames/FrameWalk.h"
#include "measure/FileMeasure.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"
#include "tests/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the frames that FrameWalk builds against ffprobe's view of the same file. A path goes two
// ways: OurFrames walks the file in process, while Run starts ffprobe on the quoted path and
// CsvRows splits its output into fields. ExpectAgreement sets the two side by side, first packet
// by packet in decode order, then by picture type and time. One test feeds it stored samples, the
// other has ffmpeg write short clips first. Both ask HaveFfmpeg before they start, as a missing
// tool would otherwise look like a disagreement.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Run(const std::string& command) {
    return testtools::CommandOutput(command).value_or(std::string());
}

// Blank lines give no row, and an empty last field is dropped: "12," has one field, not two.
// Callers check the field count before they index a row.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ',')) {
            fields.push_back(field);
        }
        if (!fields.empty()) {
            rows.push_back(fields);
        }
    }
    return rows;
}

// The frames of the file's first video stream, as korvane-report assembles them.
frames::StreamFrames OurFrames(const std::string& path) {
    const realmedia::Input input = realmedia::Input::Open(path);
    realmedia::FileReader reader(input, 1 << 16);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(reader);
    frames::FrameWalk walk(streams, 0, 0, true);
    measure::MeasureFile(input, 0, {}, nullptr, &walk);
    std::vector<frames::StreamFrames> video = walk.Finish();
    // Without video the result has no frames, which fails the size comparison in ExpectAgreement;
    // front() on an empty vector would be undefined.
    return video.empty() ? frames::StreamFrames{} : video.front();
}

// The frames as the demuxer assembles them, in decode order: time, size and flags.
void ExpectPacketAgreement(const std::string& path, const frames::StreamFrames& ours) {
    const auto packets = CsvRows(Run("ffprobe -v quiet -select_streams v:0 -show_entries "
                                     "packet=pts,size,flags -of csv=p=0 " +
                                     Quoted(path)));
    ASSERT_FALSE(packets.empty());
    ASSERT_EQ(ours.frames.size(), packets.size());
    for (std::size_t k = 0; k < packets.size(); ++k) {
        SCOPED_TRACE(k);
        const frames::Frame& frame = ours.frames[k];
        ASSERT_EQ(packets[k].size(), 3U);
        EXPECT_EQ(packets[k][0], std::to_string(frame.timestampMs));
        // ffprobe's size adds FFmpeg's slice table: 1 byte, and 8 for each part.
        EXPECT_EQ(std::stoul(packets[k][1]), frame.bytes + 1 + 8 * frame.packets);
        EXPECT_EQ(packets[k][2][0] == 'K', frame.keyframe);
        EXPECT_TRUE(frame.complete);
    }
}

void ExpectAgreement(const std::string& path) {
    SCOPED_TRACE(path);
    const frames::StreamFrames ours = OurFrames(path);
    ExpectPacketAgreement(path, ours);
    const std::string probe = "ffprobe -v quiet -select_streams v:0 ";
    // What the decoder makes of them: the picture type and the time of each frame.
    const auto pictures =
        CsvRows(Run(probe + "-show_entries frame=pict_type,pts -of csv=p=0 " + Quoted(path)));
    ASSERT_EQ(pictures.size(), ours.frames.size());
    std::vector<std::string> theirs;
    std::vector<std::string> mine;
    for (const auto& row : pictures) {
        ASSERT_EQ(row.size(), 2U);
        if (row[1] != "B") {
            theirs.push_back(row[0] + row[1]); // the time, then the type
        }
    }
    std::int64_t b = 0;
    for (const frames::Frame& frame : ours.frames) {
        if (frame.type == frames::PictureType::B) {
            ++b;
        } else {
            mine.push_back(std::to_string(frame.timestampMs) + frames::PictureLetter(frame.type));
        }
    }
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(static_cast<std::size_t>(b), pictures.size() - theirs.size());
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at, int n) {
    std::uint32_t value = 0;
    for (int k = 0; k < n; ++k) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
    }
    return value;
}

// The video stream of a file ffmpeg writes (one whole frame a packet, of stream 0) and its
// frames, to lay out again.
struct Source {
    realmedia::MdprHeader video;
    std::vector<rmwriter::VideoFrame> frames;
};

Source ReadSource(const std::string& path) {
    Source source;
    {
        const realmedia::Input input = realmedia::Input::Open(path);
        realmedia::FileReader reader(input, 1 << 16);
        source.video = realmedia::ReadEveryMdpr(reader).at(0);
    }
    const std::string bytes = rmwriter::ReadFileBytes(path);
    std::size_t at = 0;
    while (at + 8 <= bytes.size() && bytes.compare(at, 4, "DATA") != 0) {
        at += std::max<std::uint32_t>(BigEndian(bytes, at + 4, 4), 8);
    }
    for (at += 18; at + 12 <= bytes.size() && bytes.compare(at, 4, "INDX") != 0;) {
        const std::uint32_t length = BigEndian(bytes, at + 2, 2);
        if (length < 12 || at + length > bytes.size()) {
            break;
        }
        if (BigEndian(bytes, at + 4, 2) == 0) {
            const std::string payload = bytes.substr(at + 12, length - 12);
            frames::Subpacket sub;
            EXPECT_TRUE(frames::ReadSubpacket(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                              payload.size(), sub));
            rmwriter::VideoFrame frame;
            frame.timestamp = static_cast<std::int32_t>(BigEndian(bytes, at + 6, 4));
            frame.key = (static_cast<std::uint8_t>(bytes[at + 11]) & 0x02) != 0;
            frame.data = payload.substr(sub.headerBytes);
            source.frames.push_back(std::move(frame));
        }
        at += length;
    }
    return source;
}

// The source's video alone, its frames laid into packets as packing says, timestamps shifted.
rmwriter::RmBuilder Relaid(const Source& source, const rmwriter::VideoPacking& packing,
                           std::int32_t shiftMs) {
    rmwriter::RmBuilder b;
    rmwriter::MdprFields video;
    video.streamNumber = 0;
    video.maxBitRate = video.avgBitRate = 400000;
    video.maxPacketSize = video.avgPacketSize = static_cast<std::int32_t>(packing.payloadBytes);
    video.streamName = source.video.streamName;
    video.mimeType = source.video.mimeType;
    video.typeSpecific = source.video.typeSpecificData;
    b.streams = {video};
    b.prop.maxBitRate = b.prop.avgBitRate = video.maxBitRate;
    b.prop.maxPacketSize = b.prop.avgPacketSize = video.maxPacketSize;
    std::vector<rmwriter::VideoFrame> frames = source.frames;
    for (rmwriter::VideoFrame& frame : frames) {
        frame.timestamp += shiftMs;
    }
    b.packets = rmwriter::PackVideoFrames(frames, 0, packing);
    return b;
}

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
           std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

TEST(ProbeAgreementTest, TheSamplesFfmpegReads) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    for (const char* name : {"allomani_test.rm", "ffmpeg_rv20_ac3_10s.rm",
                             "filetype_fixture-realmedia-video.rm", "mimetype_rmvb_whole.rmvb"}) {
        ExpectAgreement(std::string(KORVANE_SAMPLES_DIR) + "/" + name);
    }
}

TEST(ProbeAgreementTest, FilesFfmpegWrites) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    struct Case {
        const char* codec;
        const char* size;
        int gop;
        bool audio;
    };
    const Case cases[] = {
        {"rv10", "176x144", 12, true},
        {"rv10", "352x288", 50, false},
        {"rv20", "320x240", 5, true},
        {"rv20", "640x480", 25, false},
    };
    const rmwriter::TempDir dir;
    for (const Case& c : cases) {
        const std::string path =
            (dir / (std::string(c.codec) + "-" + c.size + "-g" + std::to_string(c.gop) + ".rm"))
                .string();
        std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::string(c.size) + ":rate=25 ";
        // The second input has to come before -t and -c:v: ffmpeg applies options to the next file
        // named, and these are meant for the output. -t also ends the two generated sources, which
        // have no end of their own.
        if (c.audio) {
            command += "-f lavfi -i sine=frequency=440:sample_rate=44100 -c:a ac3 -b:a 64k ";
        }
        command += "-t 3 -c:v " + std::string(c.codec) + " -b:v 400k -g " + std::to_string(c.gop) +
                   " " + Quoted(path);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ExpectAgreement(path);
    }
}

// Frames laid into packets as producers lay them, where a frame can begin inside a packet:
// ffmpeg's frames, laid out again. A split frame cannot be decoded here (its parts are not slices
// of it), so its picture type is held against the frame ffmpeg wrote.
TEST(ProbeAgreementTest, FramesThatBeginInsidePackets) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    struct Case {
        const char* name;
        const char* size;
        const char* codec; // ffmpeg's options for the video
        std::size_t payloadBytes;
        std::int32_t shiftMs;
        bool keyframeOpensPacket = true;
    };
    const Case cases[] = {
        // Most frames over two packets: a packet holds the tail of one and the head of the next.
        {"tail-and-head", "320x240", "-c:v rv20 -b:v 400k -g 12", 700, 0},
        // Several small whole frames in a packet, and keyframes over three packets.
        {"small-and-split", "176x144", "-c:v rv10 -b:v 64k -g 30", 4000, 0},
        // Frames, offsets and timestamps beyond 14 bits.
        {"30-bit", "640x480", "-c:v rv20 -q:v 2 -g 10", 9000, 20000},
        // Keyframes that begin behind the tail of the frame before.
        {"keyframes-inside", "320x240", "-c:v rv20 -b:v 400k -g 12", 700, 0, false},
    };
    const rmwriter::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = (dir / (std::string(c.name) + "-source.rm")).string();
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::string(c.size) +
            ":rate=25 -t 3 " + std::string(c.codec) + " " + Quoted(source);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Source frames = ReadSource(source);
        rmwriter::VideoPacking packing;
        packing.payloadBytes = c.payloadBytes;
        packing.keyframeOpensPacket = c.keyframeOpensPacket;
        const std::string path = (dir / (std::string(c.name) + ".rm")).string();
        const rmwriter::RmBuilder relaid = Relaid(frames, packing, c.shiftMs);
        relaid.WriteTo(path);

        const frames::StreamFrames ours = OurFrames(path);
        ExpectPacketAgreement(path, ours);
        // Many frames have another time than the packet they begin in.
        const std::vector<std::uint64_t> offsets = relaid.PacketOffsets();
        int inside = 0;
        for (const frames::Frame& frame : ours.frames) {
            const auto at = std::find(offsets.begin(), offsets.end(), frame.offset);
            ASSERT_NE(at, offsets.end());
            inside += relaid.packets[static_cast<std::size_t>(at - offsets.begin())].timestamp !=
                      frame.timestampMs;
        }
        EXPECT_GE(inside, 10);
        const frames::StreamFrames written = OurFrames(source);
        ASSERT_EQ(ours.frames.size(), written.frames.size());
        for (std::size_t k = 0; k < ours.frames.size(); ++k) {
            EXPECT_EQ(ours.frames[k].type, written.frames[k].type) << k;
        }
    }
}

} // namespace
