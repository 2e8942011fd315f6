// SPDX-License-Identifier: GPL-3.0-or-later
// The frames agree with what ffprobe assembles and decodes: on the samples ffmpeg reads, and on
// files ffmpeg writes here (RV10 and RV20, several GOP lengths and frame sizes, with and without
// audio). Skipped without ffmpeg and ffprobe.
#include "frames/FrameWalk.h"
#include "measure/FileMeasure.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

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

// The exit status is not passed on: a command that fails gives empty or partial text, so the
// caller has to check that it got rows.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    ::pclose(pipe);
    return out;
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

void ExpectAgreement(const std::string& path) {
    SCOPED_TRACE(path);
    const frames::StreamFrames ours = OurFrames(path);
    const std::string probe = "ffprobe -v quiet -select_streams v:0 ";
    // What the demuxer assembles, in decode order: size, flags.
    const auto packets =
        CsvRows(Run(probe + "-show_entries packet=size,flags -of csv=p=0 " + Quoted(path)));
    // What the decoder makes of them: the picture type and the time of each frame.
    const auto pictures =
        CsvRows(Run(probe + "-show_entries frame=pict_type,pts -of csv=p=0 " + Quoted(path)));
    // Without this, an ffprobe that printed nothing would agree with a walk that found no frames.
    ASSERT_FALSE(packets.empty());
    ASSERT_EQ(ours.frames.size(), packets.size());
    for (std::size_t k = 0; k < packets.size(); ++k) {
        SCOPED_TRACE(k);
        const frames::Frame& frame = ours.frames[k];
        // Guards the two field accesses below. For the size, a frame of 1000 bytes in 3 packets
        // must show as 1000 + 1 + 24 = 1025.
        ASSERT_EQ(packets[k].size(), 2U);
        // ffprobe's size adds FFmpeg's slice table: 1 byte, and 8 for each part.
        EXPECT_EQ(std::stoul(packets[k][0]), frame.bytes + 1 + 8 * frame.packets);
        EXPECT_EQ(packets[k][1][0] == 'K', frame.keyframe);
        EXPECT_TRUE(frame.complete);
    }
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

} // namespace
