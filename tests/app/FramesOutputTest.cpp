// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report --frames, --gops, --playback and the JSON's frames, gops and buffer, on an RV40
// file whose layouts ffmpeg does not write: a keyframe over three packets, several frames in one
// packet, B frames, and a keyframe whose middle part is lost.
#include "ToolRun.h"
#include "rmwriter/VideoSubpackets.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using apptest::RunTool;
using rmwriter::FrameData;

// Builds small RV40 clips packet by packet, runs the tool on them in a temporary folder and
// compares its records, sums and messages with figures worked out from those packets. Video makes
// one packet of stream 1, Rv40Layouts strings such packets into the clip that several tests share,
// and RunTool gives back the exit status, the output and the error text. The expected numbers
// follow from the sizes and times in Rv40Layouts, so changing a packet there changes them in more
// than one test.
rmwriter::Packet Video(std::int32_t ms, bool key, std::string payload) {
    rmwriter::Packet p;
    p.stream = 1;
    p.timestamp = ms;
    p.flags = key ? 2 : 0;
    p.payload = std::move(payload);
    return p;
}

rmwriter::RmBuilder Rv40Layouts(bool lost) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    // The tool takes link and preroll from these two when no option gives them: the JSON test
    // expects 16000 and 500 back.
    b.prop.maxBitRate = 16000;
    b.prop.preroll = 500;
    const std::string key = FrameData(rmwriter::kRv40I, 900);
    b.packets.push_back(Video(0, true, rmwriter::VideoPart(1, 900, 0, 1, key.substr(0, 300))));
    if (!lost) {
        b.packets.push_back(
            Video(0, false, rmwriter::VideoPart(2, 900, 300, 1, key.substr(300, 300))));
    }
    b.packets.push_back(Video(0, false, rmwriter::VideoLast(3, 900, 1, key.substr(600))));
    // One packet with time 40 carries two frames, the second with its own time of 80, so the frame
    // times cannot come from the packet's timestamp alone.
    b.packets.push_back(Video(40, false,
                              rmwriter::VideoMultiple(40, 2, FrameData(rmwriter::kRv40P, 100)) +
                                  rmwriter::VideoMultiple(80, 3, FrameData(rmwriter::kRv40B, 20))));
    b.packets.push_back(Video(120, true, rmwriter::VideoWhole(FrameData(rmwriter::kRv40I, 400))));
    b.packets.push_back(Video(160, false, rmwriter::VideoWhole(FrameData(rmwriter::kRv40P, 50))));
    return b;
}

// The keyframe short of its middle is still listed, with the 600 bytes and 2 packets that are
// there and complete 0, and it still opens a GOP.
TEST(FramesOutput, CsvJsonAndTextRecordsOfEachFrameAndGop) {
    const rmwriter::TempDir dir;
    Rv40Layouts(true).WriteTo(dir / "rv40.rm");
    const apptest::ToolRun csv = RunTool(dir, "--frames --format csv rv40.rm");
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "file,stream,frame,time_ms,bytes,type,key,packets,complete\n"
                       "rv40.rm,1,0,0,600,I,1,2,0\n"
                       "rv40.rm,1,1,40,100,P,0,1,1\n"
                       "rv40.rm,1,2,80,20,B,0,1,1\n"
                       "rv40.rm,1,3,120,400,I,1,1,1\n"
                       "rv40.rm,1,4,160,50,P,0,1,1\n");

    const apptest::ToolRun gops = RunTool(dir, "--gops --format csv rv40.rm");
    // The first GOP has 600 + 100 + 20 = 720 bytes over 120 ms, and 720 * 8 / 0.12 = 48000 bit/s.
    // The last has no keyframe after it to end it: its frames lie 40 ms apart but count for 80, 40
    // each, and 450 * 8 / 0.08 = 45000.
    EXPECT_EQ(gops.out, "file,stream,gop,start_ms,frames,ms,bytes,bitrate\n"
                        "rv40.rm,1,0,0,3,120,720,48000\n"
                        "rv40.rm,1,1,120,2,80,450,45000\n");

    const apptest::ToolRun json = RunTool(dir, "--frames --format json rv40.rm");
    // Each frame is a JSON object on its own line, not an element of one array, so only the text
    // up to the first newline is parsed.
    const QJsonObject first =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out.substr(0, json.out.find('\n'))))
            .object();
    EXPECT_EQ(first, (QJsonObject{{"file", "rv40.rm"},
                                  {"stream", 1},
                                  {"frame", 0},
                                  {"time_ms", 0},
                                  {"bytes", 600},
                                  {"type", "I"},
                                  {"key", true},
                                  {"packets", 2},
                                  {"complete", false}}));
    EXPECT_EQ(apptest::LineCount(json.out), 5);

    const apptest::ToolRun text = RunTool(dir, "--frames rv40.rm");
    EXPECT_EQ(apptest::LineCount(text.out), 7); // the name, the heading, five frames
}

TEST(FramesOutput, TheJsonCountsFramesAndPlaysTheBuffer) {
    const rmwriter::TempDir dir;
    Rv40Layouts(false).WriteTo(dir / "rv40.rm");
    const apptest::ToolRun run = RunTool(dir, "--format json rv40.rm");
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    const QJsonObject video = json["measured"]["streams"][0].toObject();
    EXPECT_EQ(video["keyframes"], 2); // the first keyframe's three packets are one frame
    EXPECT_EQ(video["keyframe_interval_ms"]["min"], 120);
    // Five frames from 0 to 160 ms are four steps of 40 ms, which is 25 a second.
    EXPECT_EQ(video["frames"].toObject(), (QJsonObject{{"count", 5},
                                                       {"I", 2},
                                                       {"P", 2},
                                                       {"B", 1},
                                                       {"unknown", 0},
                                                       {"incomplete", 0},
                                                       {"fps", 25}}));
    EXPECT_EQ(video["gops"]["count"], 2);
    EXPECT_EQ(video["gops"]["frames"]["max"], 3);
    const QJsonObject buffer = json["buffer"].toObject();
    EXPECT_EQ(buffer["link_bps"], 16000);
    EXPECT_EQ(buffer["preroll_ms"], 500);
    EXPECT_TRUE(buffer["preroll_needed_ms"].isDouble());
    EXPECT_TRUE(buffer["links"]["modem56"]["preroll_needed_ms"].isDouble());

    // --link and --preroll set the model; a link of plenty plays after a ms.
    const apptest::ToolRun fast = RunTool(dir, "--format json --link 100M --preroll 1 rv40.rm");
    const QJsonObject played =
        QJsonDocument::fromJson(QByteArray::fromStdString(fast.out)).object()["buffer"].toObject();
    EXPECT_EQ(played["link_bps"], 100000000);
    EXPECT_EQ(played["stalls"], 0);
    // A missing key reads as Undefined, which differs from Null, so the key has to be there with
    // null as its value.
    EXPECT_EQ(played["first_stall_ms"], QJsonValue(QJsonValue::Null));
    // Without preroll the first packet is always late, and no rate is enough.
    const apptest::ToolRun none = RunTool(dir, "--format json --link 100M --preroll 0 rv40.rm");
    const QJsonObject late =
        QJsonDocument::fromJson(QByteArray::fromStdString(none.out)).object()["buffer"].toObject();
    EXPECT_EQ(late["rate_needed_bps"], QJsonValue(QJsonValue::Null));
    EXPECT_EQ(late["first_stall_ms"], 0);
}

// The first keyframe alone is 900 bytes or 7200 bits, which take 250 ms at 28.8 kbit/s: more than
// the 100 ms of --preroll, so it has to stall.
TEST(FramesOutput, PlaybackSaysWhetherTheFileKeepsItsPromise) {
    const rmwriter::TempDir dir;
    Rv40Layouts(false).WriteTo(dir / "rv40.rm");
    const apptest::ToolRun run = RunTool(dir, "--playback --link modem28 --preroll 100 rv40.rm");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("stream 1 (RV40): 5 frames: 2 I, 2 P, 1 B, 0 unknown; 0 incomplete"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("buffer: plays without a stall at 28.8 kbit/s after "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("at 28.8 kbit/s and 0.1 s it stalls"), std::string::npos) << run.out;
}

// Status 2 is for arguments that are refused: a bad, zero or negative value, options that exclude
// each other, --view without --plot or with a view it does not take. The file is there and
// readable, so the arguments alone are the cause.
TEST(FramesOutput, UsageErrors) {
    const rmwriter::TempDir dir;
    Rv40Layouts(false).WriteTo(dir / "rv40.rm");
    for (const char* arguments : {"--link 56q rv40.rm", "--link 0 rv40.rm", "--preroll -1 rv40.rm",
                                  "--frames --gops rv40.rm", "--playback --format json rv40.rm",
                                  "--view frames rv40.rm", "--plot out.png --view bars rv40.rm"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunTool(dir, arguments).status, 2);
    }
}

// Files worked on together: each file's records in the files' order, whole and as the file alone
// gives them, at every number of jobs; with a job log each file's line ends where its records do.
TEST(FramesOutput, SeveralFilesGiveTheirRecordsInTheirOrder) {
    const rmwriter::TempDir dir;
    // First in the list and longest by far, it lets the short files finish while it is still
    // worked on, so that with 3 jobs their records have to wait.
    apptest::PacketFile(200000).WriteTo(dir / "long.rm"); // 5,000 frames, worked on longest
    apptest::PacketFile(400).WriteTo(dir / "a.rm");
    Rv40Layouts(false).WriteTo(dir / "b.rm");
    apptest::PacketFile(4000).WriteTo(dir / "c.rm");
    const std::vector<std::string> names{"long.rm", "a.rm", "b.rm", "c.rm"};
    for (const char* format : {"csv", "json", "text"}) {
        SCOPED_TRACE(format);
        const std::string mode = std::string("--frames --format ") + format;
        std::string expected;
        std::vector<std::size_t> ends;
        for (const std::string& name : names) {
            std::string alone = RunTool(dir, mode + " " + name).out;
            // expected is empty only at the first file, whose header stays. JSON has no header and
            // the text format repeats its heading for each file, so neither is trimmed.
            if (std::string(format) == "csv" && !expected.empty()) {
                alone.erase(0, alone.find('\n') + 1); // the header row once
            }
            expected += alone;
            ends.push_back(expected.size());
        }
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(jobs);
            const apptest::ToolRun run =
                RunTool(dir, mode + " --jobs " + jobs + " long.rm a.rm b.rm c.rm");
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.out == expected) << "the records differ from those of each file alone";
        }
        // With --output the records go to a file, which leaves standard output to cat; as && runs
        // cat only after the tool succeeded, status 0 means that both did.
        const apptest::ToolRun logged = RunTool(
            dir, mode + " --jobs 3 --output out --joblog log long.rm a.rm b.rm c.rm && cat log");
        EXPECT_EQ(logged.status, 0) << logged.err;
        EXPECT_TRUE(rmwriter::ReadFileBytes((dir / "out").string()) == expected);
        for (std::size_t k = 0; k < names.size(); ++k) {
            EXPECT_NE(logged.out.find("\"file\":\"" + names[k] + "\""), std::string::npos);
            // The closing brace asks for output_end as the last field of its line, and keeps a
            // short number from matching the start of a longer one, as 123 in 1234.
            EXPECT_NE(logged.out.find("\"output_end\":" + std::to_string(ends[k]) + "}"),
                      std::string::npos)
                << names[k];
        }
        // Each format starts without a log, so that no line of an earlier format's run can answer
        // the searches.
        std::remove((dir / "log").c_str());
    }
}

// A packet timestamp of 2^31 or more reads as negative: the tables keep their columns apart and
// the pictures of the frames and the GOPs are drawn (their time runs from it to the positive one).
TEST(FramesOutput, ATimestampOf2To31OrMoreKeepsTheColumnsApart) {
    const rmwriter::TempDir dir;
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.packets.push_back(Video(1000, true, rmwriter::VideoWhole(FrameData(rmwriter::kRv40I, 50))));
    // -2147483582 is 2^31 + 66 = 2147483714 read as a signed 32-bit number. It comes second in the
    // file though its time is the lower.
    b.packets.push_back(
        Video(-2147483582, true, rmwriter::VideoWhole(FrameData(rmwriter::kRv40I, 50))));
    b.WriteTo(dir / "far.rm");
    const apptest::ToolRun frames = RunTool(dir, "--frames far.rm");
    EXPECT_EQ(frames.status, 0) << frames.err;
    // The time fills eleven characters; the single space before it is what a column too narrow
    // would lose.
    EXPECT_NE(frames.out.find("   1        1 -2147483582       50     I  yes"), std::string::npos)
        << frames.out;
    const apptest::ToolRun gops = RunTool(dir, "--gops far.rm");
    EXPECT_NE(gops.out.find("   1      1 -2147483582"), std::string::npos) << gops.out;
    // From -2147483582 to 1000 is 2147484582 ms, 935 more than a signed 32-bit number holds, so a
    // time span kept in one would overflow.
    for (const char* view : {"frames", "gops"}) {
        const apptest::ToolRun plot =
            RunTool(dir, std::string("--plot far.png --view ") + view + " far.rm");
        EXPECT_EQ(plot.status, 0) << view << plot.err;
    }
}

// What prints nothing says why on standard error, and the run still succeeds: records of a file
// without video, the windows of a file shorter than one window.
TEST(FramesOutput, AnEmptyAnswerSaysWhy) {
    const rmwriter::TempDir dir;
    rmwriter::RmBuilder audio = apptest::PacketFile(2000);
    audio.streams.pop_back();
    // The packets of the dropped stream go too, or the file would hold packets of a stream it does
    // not declare.
    std::erase_if(audio.packets, [](const rmwriter::Packet& p) { return p.stream == 1; });
    audio.WriteTo(dir / "audio.rm");
    apptest::PacketFile(400).WriteTo(dir / "short.rm");
    apptest::PacketFile(2000).WriteTo(dir / "long.rm");
    struct Case {
        const char* arguments;
        const char* err; // "" when nothing is to be said
    } const cases[] = {
        {"--frames audio.rm", "audio.rm: no RealVideo stream: no frame to list\n"},
        {"--gops --format json audio.rm", "audio.rm: no RealVideo stream: no GOP to list\n"},
        {"--frames --format csv long.rm", ""},
        {"short.rm", "short.rm: shorter than one window of 1 s: the analysis lists no window\n"},
        {"--format csv --window 2 short.rm",
         "short.rm: shorter than one window of 2 s: the analysis lists no window\n"},
        {"--format json short.rm", ""}, // its windows are empty
        {"--format csv long.rm", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const apptest::ToolRun run = RunTool(dir, c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
    // --playback has no JSON: the message says where its figures are instead.
    const apptest::ToolRun json = RunTool(dir, "--playback --format json long.rm");
    EXPECT_EQ(json.status, 2);
    EXPECT_NE(json.err.find("frames, gops and buffer"), std::string::npos) << json.err;
}

} // namespace
