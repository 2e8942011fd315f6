// SPDX-License-Identifier: GPL-3.0-or-later
// --format json and csv, folders and --jobs, through the built tool.
#include "rmwriter/RmWriter.h"
#include "tests/app/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace apptest;
using rmwriter::RmBuilder;
namespace fs = std::filesystem;

// Splits at each line feed and leaves it out; a carriage return before it stays in the line. A
// tail without a line feed is not returned but fails the expectation below: "a\nb" gives {"a"},
// with start at 2 against a size of 3. Empty text passes and gives no lines, so callers check the
// count themselves.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the output does not end with a line feed";
    return lines;
}

// Every line of the output as a JSON object; a line that does not parse fails the test, and so
// does one that is not written as a document writes it (members in order, numbers as Qt
// prints them): the long lists of a record are written as text, not built as documents.
std::vector<QJsonObject> JsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    for (const std::string& line : Lines(text)) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
        EXPECT_TRUE(document.isObject()) << line;
        // Qt keeps the members of an object sorted by key and holds one value per key. Parsing and
        // writing again therefore changes a line whose members are out of order or repeated, or
        // that has spaces between its tokens, and the comparison fails.
        EXPECT_EQ(document.toJson(QJsonDocument::Compact).toStdString(), line);
        // Added even after a failed expectation, so that index i still belongs to output line i; a
        // line that is not an object adds an empty one.
        objects.push_back(document.object());
    }
    return objects;
}

std::string Files(const std::vector<QJsonObject>& objects) {
    std::string files;
    for (const QJsonObject& object : objects) {
        files +=
            object["file"].toString().toStdString() + (object.contains("error") ? "!" : "") + " ";
    }
    return files;
}

// PacketFile's clip with a video keyframe every second.
RmBuilder KeyframeClip() {
    // With a packet every 40 ms from 0 to 2080 there are 2080 / 40 + 1 = 53 video packets, and as
    // many audio ones.
    RmBuilder b = PacketFile(2080);
    for (rmwriter::Packet& packet : b.packets) {
        if (packet.stream == 1) {
            // 1000 is a multiple of the 40 ms spacing, so packets fall exactly on 0, 1000 and 2000
            // and get the keyframe flag 0x02. The other video packets have their flags cleared,
            // whatever PacketFile gave them.
            packet.flags = packet.timestamp % 1000 == 0 ? 0x02 : 0;
        }
    }
    return b;
}

// Checks one report against numbers worked out from the clip: the header as declared, then the
// analysis by windows, then the measurement of each stream. A change to PacketFile or KeyframeClip
// moves the expected figures here and in the CSV test.
TEST(KorvaneReportJson, BuilderFileMemberByMember) {
    rmwriter::TempDir dir;
    KeyframeClip().WriteTo(dir / "clip.rm");
    const ToolRun run = RunTool(dir, "--format json clip.rm");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<QJsonObject> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 1U);
    const QJsonObject o = objects[0];
    EXPECT_EQ(o["schema"].toString(), "korvane-report/1");
    EXPECT_EQ(o["file"].toString(), "clip.rm");
    EXPECT_EQ(o["size"].toInteger(), static_cast<qint64>(fs::file_size(dir / "clip.rm")));
    EXPECT_FALSE(o.contains("error"));

    const QJsonObject h = o["header"].toObject();
    EXPECT_EQ(h["title"].toString(), "Demo");
    EXPECT_EQ(h["author"].toString(), "");
    EXPECT_EQ(h["max_bitrate"].toInteger(), 450000);
    EXPECT_EQ(h["avg_bitrate"].toInteger(), 350000);
    EXPECT_EQ(h["max_packet_size"].toInteger(), 1024);
    EXPECT_EQ(h["avg_packet_size"].toInteger(), 640);
    // 53 audio and 53 video packets.
    EXPECT_EQ(h["packets"].toInteger(), 106);
    // Declared in the file as 61 seconds, though the packets end near 2 seconds: the header part
    // repeats the file's own fields, and figures taken from the packets stand under "measured".
    EXPECT_EQ(h["duration_ms"].toInteger(), 61000);
    EXPECT_EQ(h["preroll_ms"].toInteger(), 4000);
    EXPECT_EQ(h["stream_count"].toInteger(), 2);
    EXPECT_EQ(h["flags"].toInteger(), 0);
    const QJsonArray streams = h["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject audio = streams[0].toObject();
    EXPECT_EQ(audio["number"].toInteger(), 0);
    EXPECT_EQ(audio["mime"].toString(), "audio/x-pn-realaudio");
    EXPECT_EQ(audio["name"].toString(), "Audio Stream");
    EXPECT_EQ(audio["avg_bitrate"].toInteger(), 44100);
    EXPECT_EQ(audio["duration_ms"].toInteger(), 61000);
    // The whole object is compared, so an extra member fails too. The parentheses keep the commas
    // inside the braces from being read as further macro arguments.
    EXPECT_EQ(
        audio["audio"].toObject(),
        (QJsonObject{{"codec", "COOK"}, {"flavour", 4}, {"channels", 2}, {"sample_rate", 44100}}));
    EXPECT_FALSE(audio.contains("video"));
    const QJsonObject video = streams[1].toObject();
    EXPECT_EQ(video["number"].toInteger(), 1);
    EXPECT_EQ(video["avg_bitrate"].toInteger(), 305900);
    EXPECT_EQ(video["duration_ms"].toInteger(), 60960);
    EXPECT_EQ(video["video"].toObject(),
              (QJsonObject{{"width", 1280}, {"height", 720}, {"fps", 12.5}, {"codec", "RV40"}}));

    // The analysis holds the numbers of the text mode's lines and labels.
    const QJsonObject a = o["analysis"].toObject();
    EXPECT_EQ(a["window_s"].toInteger(), 1);
    EXPECT_EQ(a["ranges"].toInteger(), 10);
    // Window rates count whole packets, heads included: 27 frames x 1000 bytes x 8 bits = 216000,
    // and 25 x 8000 = 200000, each over one second. The two windows hold 52 of the 53 video
    // packets; the one left over is in no listed window.
    EXPECT_EQ(a["windows"].toArray(),
              (QJsonArray{QJsonObject{{"end_ms", 1000}, {"bitrate", 216000}, {"frames", 27}},
                          QJsonObject{{"end_ms", 2000}, {"bitrate", 200000}, {"frames", 25}}}));
    EXPECT_EQ(a["min_bitrate"].toInteger(), 200000);
    EXPECT_EQ(a["max_bitrate"].toInteger(), 216000);
    // The mean of the two windows: (216000 + 200000) / 2.
    EXPECT_EQ(a["avg_bitrate"].toInteger(), 208000);
    const QJsonArray ranges = a["range_lines"].toArray();
    ASSERT_EQ(ranges.size(), 10);
    // Ten ranges of 21180 start at the lowest window rate: 200000 + 10 x 21180 = 411800, where
    // "above" begins. The stream's declared 305900 lies midway between these ends. Both windows,
    // 200000 and 216000, fall in the first range, hence 100 percent.
    EXPECT_EQ(ranges[0].toObject(),
              (QJsonObject{{"from", 200000}, {"to", 221180}, {"percent", 100}}));
    EXPECT_EQ(ranges[9].toObject()["percent"].toDouble(), 0);
    EXPECT_EQ(a["above"].toObject(), (QJsonObject{{"from", 411800}, {"percent", 0}}));
    // The text report of the same clip must give the same upper bound, with CR LF at the end of
    // its line.
    const ToolRun text = RunTool(dir, "clip.rm");
    EXPECT_NE(text.out.find("Bitrate upper ( 411800 ) :\t0 %\r\n"), std::string::npos);

    // Every stream measured: video 1000-byte packets (988 without the head) every 40 ms from 0 to
    // 2080, keyframes at 0, 1000 and 2000; audio 300-byte packets 5 ms after each, without
    // keyframes.
    const QJsonArray measured = o["measured"].toObject()["streams"].toArray();
    ASSERT_EQ(measured.size(), 2);
    const QJsonObject m0 = measured[0].toObject();
    EXPECT_EQ(m0["number"].toInteger(), 0);
    EXPECT_EQ(m0["packets"].toInteger(), 53);
    EXPECT_EQ(m0["bytes"].toInteger(), 53 * 300);
    // The payload is the packet less its 12-byte head: 300 - 12 = 288.
    EXPECT_EQ(m0["payload_bytes"].toInteger(), 53 * 288);
    EXPECT_EQ(m0["first_ms"].toInteger(), 5);
    EXPECT_EQ(m0["last_ms"].toInteger(), 2085);
    // 288 payload bytes every 40 ms, the last packet lasting its 40 ms too.
    EXPECT_DOUBLE_EQ(m0["bitrate"].toDouble(), 288 * 8 * 1000 / 40.0);
    // A full second holds 1000 / 40 = 25 packets: 25 x 288 x 8 = 57600. The packets are evenly
    // spaced, so the peak equals the mean above.
    EXPECT_DOUBLE_EQ(m0["peak_payload_bitrate"].toDouble(), 25 * 288 * 8.0);
    EXPECT_EQ(m0["peak_bitrate"], m0["peak_payload_bitrate"]); // its old name, kept
    EXPECT_EQ(m0["keyframes"].toInteger(), 0);
    // Without keyframes there is no interval to give, and the member is left out, not set to 0 or
    // null.
    EXPECT_FALSE(m0.contains("keyframe_interval_ms"));
    const QJsonObject m1 = measured[1].toObject();
    EXPECT_EQ(m1["number"].toInteger(), 1);
    EXPECT_EQ(m1["packets"].toInteger(), 53);
    EXPECT_EQ(m1["bytes"].toInteger(), 53 * 1000);
    EXPECT_EQ(m1["first_ms"].toInteger(), 0);
    EXPECT_EQ(m1["last_ms"].toInteger(), 2080);
    EXPECT_EQ(m1["payload_bytes"].toInteger(), 53 * 988);
    EXPECT_DOUBLE_EQ(m1["peak_payload_bitrate"].toDouble(), 25 * 988 * 8.0);
    EXPECT_EQ(m1["keyframes"].toInteger(), 3);
    // Three keyframes make two gaps, 0 to 1000 and 1000 to 2000, so the three figures agree.
    EXPECT_EQ(m1["keyframe_interval_ms"].toObject(),
              (QJsonObject{{"min", 1000}, {"avg", 1000}, {"max", 1000}}));
}

// Covers reports that lack a part: the analysis is skipped without a bitrate, --header leaves out
// the parts after the header, and a file that fails gets a line with an error. The difference
// between a null member and an absent one matters here.
TEST(KorvaneReportJson, SkippedAnalysisHeaderOnlyAndFailures) {
    rmwriter::TempDir dir;
    RmBuilder silent = KeyframeClip();
    // These are declared fields; the packets stay as in KeyframeClip, so there is still something
    // to measure.
    silent.streams[0].avgBitRate = 0;
    silent.streams[1].avgBitRate = 0;
    silent.WriteTo(dir / "silent.rm");
    KeyframeClip().WriteTo(dir / "clip.rm");
    RmBuilder wide = VideoFile();
    // The video type block is the one thing changed from VideoFile; the cases below expect the run
    // to fail on this file with Overflow.
    wide.streams[1].typeSpecific = rmwriter::VideoBlock(40000, 720, 25, 0);
    wide.WriteTo(dir / "wide.rm");

    // No video bitrate: no analysis, but the streams are measured all the same.
    const std::vector<QJsonObject> skipped = JsonLines(RunTool(dir, "--format json silent.rm").out);
    ASSERT_EQ(skipped.size(), 1U);
    // isNull is true for an explicit null but not for an absent member, so a skipped analysis has
    // to be written as null. With --header, below, the member has to be absent.
    EXPECT_TRUE(skipped[0]["analysis"].isNull());
    EXPECT_EQ(skipped[0]["measured"].toObject()["streams"].toArray().size(), 2);

    const std::vector<QJsonObject> header =
        JsonLines(RunTool(dir, "--format json --header clip.rm").out);
    ASSERT_EQ(header.size(), 1U);
    EXPECT_TRUE(header[0].contains("header"));
    EXPECT_FALSE(header[0].contains("analysis"));
    EXPECT_FALSE(header[0].contains("measured"));

    // A failing file gives its line with the text mode's kind and message, and the run goes
    // on; what was read before the failure stays.
    struct Case {
        const char* arguments;
        const char* kind;
        // Whether the failing file's line still carries a header; neither case here expects one.
        bool hasHeader;
    } const cases[] = {
        {"missing.rm", "File error", false},
        {"wide.rm", "Overflow", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun text = RunTool(dir, c.arguments);
        // silent.rm follows the failing file, so a second line without an error shows that the run
        // went on.
        const ToolRun json =
            RunTool(dir, std::string("--format json ") + c.arguments + " silent.rm");
        // One failed file is enough for status 1, although the other was reported.
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.err, "") << "JSON carries the error in its line";
        const std::vector<QJsonObject> objects = JsonLines(json.out);
        ASSERT_EQ(objects.size(), 2U);
        const QJsonObject error = objects[0]["error"].toObject();
        EXPECT_EQ(error["kind"].toString().toStdString(), c.kind);
        const std::string file = objects[0]["file"].toString().toStdString();
        // The expected text is put together from the JSON members, which holds both modes to the
        // same message without spelling it out here.
        EXPECT_EQ(text.err, "korvane-report: " + file + ": " +
                                error["message"].toString().toStdString() + "\n");
        EXPECT_EQ(objects[0].contains("header"), c.hasHeader);
        EXPECT_EQ(objects[0]["schema"].toString(), "korvane-report/1");
        EXPECT_FALSE(objects[1].contains("error"));
    }
}

// Pipes the tool's lines into a Python validator together with the schema, for built files and for
// the samples, each with and without --check. The members of the logical stream and the cut
// comment are checked by hand first.
TEST(KorvaneReportJson, OutputIsValidAgainstTheSchema) {
    rmwriter::TempDir dir;
    KeyframeClip().WriteTo(dir / "clip.rm");
    RmBuilder silent = KeyframeClip();
    silent.streams[1].avgBitRate = 0;
    silent.streams[0].avgBitRate = 0;
    silent.WriteTo(dir / "silent.rm");
    RmBuilder info = KeyframeClip();
    rmwriter::MdprFields logical;
    // Added as the third stream, so it is found at index 2 of the header's streams.
    logical.streamNumber = 2;
    logical.mimeType = "logical-fileinfo";
    // Type 2 comes out as a JSON string and type 0, built from an Int32, as a number: Content
    // Rating must read 300, not "300".
    logical.typeSpecific = rmwriter::FileInfoBlock(
        {{"Title", 2, "Movie"}, {"Content Rating", 0, rmwriter::Int32Bytes(300)}});
    info.streams.push_back(logical);
    // The length is given because the plain constructor would stop at the first NUL: 6 letters and
    // 3 NULs make 9.
    info.cont->comment = std::string("padded\0\0\0", 9);
    info.WriteTo(dir / "info.rm");
    const ToolRun infoRun = RunTool(dir, "--format json info.rm");
    const std::vector<QJsonObject> infoLine = JsonLines(infoRun.out);
    ASSERT_EQ(infoLine.size(), 1U);
    const QJsonObject header = infoLine[0]["header"].toObject();
    EXPECT_EQ(header["comment"].toString(), "padded") << "cut at the first NUL";
    EXPECT_EQ(header["streams"].toArray()[2].toObject()["properties"].toObject(),
              (QJsonObject{{"Title", "Movie"}, {"Content Rating", 300}}));

    const std::string validate = Quoted(KORVANE_VALIDATE_JSON) + " " + Quoted(KORVANE_SCHEMA);
    // A shell pipeline ends with the status of its last command, so 0 here is the validator's
    // verdict; the tool's own status for missing.rm is not seen. The count of 4 shows that the
    // failed file's line was validated too.
    const ToolRun builder =
        RunTool(dir, "--format json clip.rm silent.rm info.rm missing.rm | python3 " + validate);
    EXPECT_EQ(builder.status, 0) << builder.out << builder.err;
    EXPECT_NE(builder.out.find("4 lines"), std::string::npos) << builder.out;
    const ToolRun checked = RunTool(
        dir, "--check --format json clip.rm silent.rm info.rm missing.rm | python3 " + validate);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("4 lines"), std::string::npos) << checked.out;

    // Fatal, because a wrong path would give an error line like that of missing.rm, which the
    // validator accepts.
    ASSERT_TRUE(fs::is_directory(KORVANE_SAMPLES_DIR)) << KORVANE_SAMPLES_DIR;
    const ToolRun samples =
        RunTool(dir, "--format json " + Quoted(KORVANE_SAMPLES_DIR) + " | python3 " + validate);
    EXPECT_EQ(samples.status, 0) << samples.out << samples.err;
    // An empty folder would leave nothing to validate and pass unnoticed; this rules that out.
    EXPECT_EQ(samples.out.find(" 0 lines"), std::string::npos) << samples.out;
    const ToolRun checkedSamples = RunTool(
        dir, "--check --format json " + Quoted(KORVANE_SAMPLES_DIR) + " | python3 " + validate);
    EXPECT_EQ(checkedSamples.status, 0) << checkedSamples.out << checkedSamples.err;
}

// Tables as long as a file makes them are listed up to a cap, with the count of the others, and
// the lines stay valid against the schema.
TEST(KorvaneReportJson, LongTablesAreListedUpToACapWithTheCountOfTheRest) {
    rmwriter::TempDir dir;
    // Two streams with 100 substreams each: 64 are listed and 36 counted. The ones not assembled
    // add up over both streams, 2 x 36 = 72.
    rmwriter::WriteFileBytes(dir / "mlti.rm", rmwriter::MultiRateStreamsFile(2, 100));
    rmwriter::WriteFileBytes(dir / "heads.rm", rmwriter::MdprHeadsFile(1500));
    RmBuilder info = RmBuilder::AudioAndVideo();
    rmwriter::MdprFields logical;
    logical.streamNumber = 2;
    logical.mimeType = "logical-fileinfo";
    // The sizes lie past the caps expected below: 1200 properties against 1000, and 70 streams and
    // 65 rules against 64. The properties all share one name.
    logical.typeSpecific = rmwriter::FileInfoBlock(
        std::vector<rmwriter::FileInfoProperty>(1200, {"p", 2, "v"}),
        std::vector<rmwriter::PhysicalStream>(70), std::vector<std::int32_t>(65));
    info.streams.push_back(logical);
    rmwriter::MetadataProperty root{"", 9, "", {}};
    // 1100 children against a cap of 1000 leave 100. Their names differ, so, unlike the
    // properties, they stay 1000 separate members.
    for (int k = 0; k < 1100; ++k) {
        root.children.push_back({"k" + std::to_string(k), 1, "v", {}});
    }
    info.afterData = rmwriter::MetadataChunk(root);
    info.WriteTo(dir / "info.rm");

    const std::vector<QJsonObject> lines =
        JsonLines(RunTool(dir, "--format json mlti.rm info.rm heads.rm").out);
    ASSERT_EQ(lines.size(), 3U);
    const QJsonObject multi = lines[0]["header"].toObject()["streams"].toArray()[0].toObject();
    EXPECT_EQ(multi["substreams"].toArray().size(), 64);
    EXPECT_EQ(multi["substreams_not_listed"], 36);
    EXPECT_EQ(multi["rules"].toArray().size(), 64);
    EXPECT_EQ(multi["rules_not_listed"], 36);
    // The frames of the two streams' last 36 substreams are not assembled, as they are not
    // measured.
    EXPECT_EQ(lines[0]["measured"].toObject()["substreams_not_assembled"], 72);
    const QJsonObject header = lines[1]["header"].toObject();
    const QJsonObject stream = header["streams"].toArray()[2].toObject();
    // A JSON object holds a name once, so the thousand listed properties become the single member
    // "p". The count of the rest still follows the table: 1200 - 1000 = 200.
    EXPECT_EQ(stream["properties"].toObject().size(), 1) << "one name, 1,000 times";
    EXPECT_EQ(stream["properties_not_listed"], 200);
    const QJsonObject lists = stream["logical"].toObject();
    EXPECT_EQ(lists["streams"].toArray().size(), 64);
    EXPECT_EQ(lists["streams_not_listed"], 6);
    // There are as many offsets as physical streams, so 70 - 64 = 6 are left over, while the 65
    // rules leave 1.
    EXPECT_EQ(lists["data_offsets_not_listed"], 6);
    EXPECT_EQ(lists["rules_not_listed"], 1);
    EXPECT_EQ(header["metadata"].toObject().size(), 1000);
    EXPECT_EQ(header["metadata_not_listed"], 100);
    const QJsonObject heads = lines[2]["header"].toObject();
    EXPECT_EQ(heads["streams"].toArray().size(), 1000);
    EXPECT_EQ(heads["streams_not_listed"], 501) << "1,500 heads and the stream";

    const std::string validate = Quoted(KORVANE_VALIDATE_JSON) + " " + Quoted(KORVANE_SCHEMA);
    // JsonLines proves the form of the lines; the validator proves that the counts of unlisted
    // entries are members the schema allows.
    const ToolRun valid =
        RunTool(dir, "--format json mlti.rm info.rm heads.rm | python3 " + validate);
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
}

TEST(KorvaneReportCsv, OneRowPerListedWindowWithQuotedPaths) {
    rmwriter::TempDir dir;
    KeyframeClip().WriteTo(dir / "a,b.rm");
    KeyframeClip().WriteTo(dir / "say \"hi\".rm");
    // The single quotes are for the shell. In the output a path with a comma or a quote is put in
    // quotes, and a quote inside it is doubled.
    const ToolRun run = RunTool(dir, "--format csv 'a,b.rm' missing.rm 'say \"hi\".rm'");
    EXPECT_EQ(run.status, 1);
    // The failed file has no row: its error goes to standard error, and the rows of the files
    // around it keep the order of the arguments.
    EXPECT_EQ(run.out, "file,window,end_ms,bitrate,frames\n"
                       "\"a,b.rm\",1,1000,216000,27\n"
                       "\"a,b.rm\",2,2000,200000,25\n"
                       "\"say \"\"hi\"\".rm\",1,1000,216000,27\n"
                       "\"say \"\"hi\"\".rm\",2,2000,200000,25\n");
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("missing.rm: File error"), std::string::npos) << run.err;

    // One window of two seconds holds the same 52 frames: 52 x 8000 / 2 = 208000.
    const ToolRun windows = RunTool(dir, "--format csv --window 2 'a,b.rm'");
    EXPECT_EQ(windows.out, "file,window,end_ms,bitrate,frames\n\"a,b.rm\",1,2000,208000,52\n");
}

TEST(KorvaneReport, FoldersAreWalkedSortedForRealMediaOnly) {
    rmwriter::TempDir dir;
    const fs::path top = dir / "col";
    fs::create_directories(top / "b" / "c");
    fs::create_directories(dir / "elsewhere");
    KeyframeClip().WriteTo(top / "a.rm");
    KeyframeClip().WriteTo(top / "b" / "c" / "d.rmvb");
    KeyframeClip().WriteTo(top / "b" / "x.dat"); // RealMedia whatever its extension
    KeyframeClip().WriteTo(top / "B.rm");        // sorted by bytes: before "a.rm"
    rmwriter::WriteFileBytes(top / "b" / "notes.txt", "not RealMedia\n");
    // Three bytes are too few for .RMF, so the walk leaves this file out despite its extension.
    rmwriter::WriteFileBytes(top / "b" / "short.rm", ".RM");
    KeyframeClip().WriteTo(dir / "elsewhere" / "linked.rm");
    fs::create_directory_symlink(dir / "elsewhere", top / "link"); // not followed
    fs::create_symlink(top / "a.rm", top / "same.rm");             // a link to a file is read
    // Files that cannot be read even by root: a dangling link and a link to itself.
    fs::create_symlink(dir / "nowhere.rm", top / "gone.rm");
    fs::create_symlink(top / "loop.rm", top / "loop.rm");
    // Opening a FIFO for reading normally waits for a writer, and here there is none: a walk that
    // opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((top / "pipe.rm").c_str(), 0644), 0); // passed over, never opened

    const ToolRun json = RunTool(dir, "--format json col");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    // Links that cannot be read are listed as errors, so a broken entry in a folder does not
    // vanish unnoticed. notes.txt, short.rm, pipe.rm and the file behind the folder link leave no
    // trace.
    EXPECT_EQ(Files(JsonLines(json.out)), "col/B.rm col/a.rm col/b/c/d.rmvb col/b/x.dat "
                                          "col/gone.rm! col/loop.rm! col/same.rm ");

    const ToolRun text = RunTool(dir, "--header col");
    EXPECT_EQ(text.status, 1);
    // One line for each of the two broken links; the files that the walk passes over get no
    // message.
    EXPECT_EQ(LineCount(text.err), 2) << text.err;
    EXPECT_NE(text.err.find("korvane-report: col/gone.rm: File error"), std::string::npos);
    EXPECT_NE(text.err.find("korvane-report: col/loop.rm: File error"), std::string::npos);

    // Named files are always read, as the windows would read them; one that does not begin
    // with .RMF gets a warning first.
    const ToolRun named = RunTool(dir, "--header col/b/notes.txt col/a.rm");
    // The warning does not count as a failure, so the status stays 0.
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "korvane-report: col/b/notes.txt does not begin with .RMF; read anyway\n");
    // Two files in one run give just what two single runs give, one after the other.
    EXPECT_EQ(named.out,
              RunTool(dir, "--header col/b/notes.txt").out + RunTool(dir, "--header col/a.rm").out);
    EXPECT_NE(named.out.find("\r\ncol/b/notes.txt\r\n"), std::string::npos);
    const ToolRun shortFile = RunTool(dir, "--format json col/b/short.rm");
    EXPECT_EQ(shortFile.err,
              "korvane-report: col/b/short.rm does not begin with .RMF; read anyway\n");

    // A path is printed as it was given, with ".." left in, and a file reached by two arguments is
    // reported twice.
    const ToolRun empty = RunTool(dir, "--format json col/b/c/d.rmvb elsewhere/../col/b/c");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(Files(JsonLines(empty.out)), "col/b/c/d.rmvb elsewhere/../col/b/c/d.rmvb ");
}

// Takes the output of --jobs 1 as the reference and holds the runs with other job counts to it, in
// status, standard output and standard error.
TEST(KorvaneReport, JobsGiveTheOutputOfOneJobInEveryFormat) {
    rmwriter::TempDir dir;
    fs::create_directories(dir / "many");
    // 7 and 12 have no common factor, so (i * 7) % 12 takes each value from 0 to 11 once and the
    // twelve lengths are distinct: i = 0 gives 1000 ms, i = 1 gives 15000 and i = 2 gives 5000.
    for (int i = 0; i < 12; ++i) {
        // Files of different lengths, so that they finish out of order.
        PacketFile(1000 + ((i * 7) % 12) * 2000)
            .WriteTo(dir / "many" / (std::to_string(i) + ".rm"));
    }
    // Two failing files with names that sort among the others, so that errors too must come out in
    // their place: 5b.rm ends in Overflow and 7b.rm is a dangling link.
    RmBuilder wide = VideoFile();
    wide.streams[1].typeSpecific = rmwriter::VideoBlock(40000, 720, 25, 0);
    wide.WriteTo(dir / "many" / "5b.rm");
    fs::create_symlink(dir / "nowhere", dir / "many" / "7b.rm");
    for (const char* format : {"text", "json", "csv"}) {
        SCOPED_TRACE(format);
        // many/3.rm is named again after the folder that holds it, which makes 16 inputs: fourteen
        // in the folder and two named.
        const std::string arguments =
            std::string("--format ") + format + " many missing.rm many/3.rm";
        const ToolRun one = RunTool(dir, "--jobs 1 " + arguments);
        EXPECT_EQ(one.status, 1);
        // Guards against comparing empty outputs, which would agree whatever the jobs did.
        EXPECT_GT(one.out.size(), 1000U);
        // The empty string leaves the number of jobs to the tool's default.
        for (const char* jobs : {"--jobs 4", "--jobs 13", ""}) {
            SCOPED_TRACE(jobs);
            const ToolRun parallel = RunTool(dir, std::string(jobs) + " " + arguments);
            EXPECT_EQ(parallel.status, one.status);
            // EXPECT_TRUE on the comparison keeps a failure from printing both long outputs.
            EXPECT_TRUE(parallel.out == one.out);
            EXPECT_EQ(parallel.err, one.err);
        }
    }
}

// Status 0 means that the files were read, 1 that a file failed, and 2 that the command line was
// refused, be it for an unknown option, a bad value, options that exclude each other or no file at
// all.
TEST(KorvaneReport, ExitStatuses) {
    rmwriter::TempDir dir;
    KeyframeClip().WriteTo(dir / "a.rm");
    struct Case {
        const char* arguments;
        int status;
    } const cases[] = {
        {"a.rm", 0},
        {"--format json a.rm", 0},
        {"--format csv --codepage 936 --jobs 2 a.rm", 0},
        {"a.rm missing.rm", 1},
        {"--format json missing.rm", 1},
        {"--format csv a.rm missing.rm", 1},
        {"--format xml a.rm", 2},
        {"--codepage 65001 a.rm", 2},
        {"--codepage x a.rm", 2},
        {"--jobs 0 a.rm", 2},
        {"--jobs many a.rm", 2},
        {"--format json --save a.rm", 2},
        {"--format csv --header a.rm", 2},
        {"--no-such-option a.rm", 2},
        {"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        // A refused command line is found before a file is reported: one line on standard error
        // and nothing on standard output, even though a.rm is there.
        if (c.status == 2) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(LineCount(run.err), 1) << run.err;
        }
    }
    const ToolRun help = RunTool(dir, "--help");
    EXPECT_NE(help.out.find("Exit status: 0 when every file was read, 1 when"), std::string::npos)
        << help.out;
}

TEST(KorvaneReportJson, TextsInTheCodePageOfTheLocaleOrTheOption) {
    rmwriter::TempDir dir;
    RmBuilder western = KeyframeClip();
    // In code page 1252 the byte E9 is é, while 81 has no character and must become U+FFFD.
    western.cont->title = "Caf\xe9 \x81";
    western.streams[1].streamName = "Vid\xe9o";
    western.WriteTo(dir / "western.rm");
    RmBuilder chinese = KeyframeClip();
    // The same bytes make two characters in code page 936 and four in 1252; the last case below
    // expects the four.
    chinese.cont->title = "\xc4\xe3\xba\xc3";
    chinese.cont->author = "\xca\xc0\xbd\xe7";
    chinese.WriteTo(dir / "chinese.rm");
    // The option wins over the locale: 1252 holds under zh_CN and 936 under en_US. Without it,
    // zh_CN reads as 936, and C and en_US as 1252.
    struct Case {
        const char* arguments;
        const char* locale;
        std::u16string title;
        std::u16string author;
    } const cases[] = {
        {"western.rm", "C.UTF-8", u"Café \uFFFD", u""},
        {"--codepage 1252 western.rm", "zh_CN.UTF-8", u"Café \uFFFD", u""},
        {"chinese.rm", "zh_CN.UTF-8", u"你好", u"世界"},
        {"--codepage 936 chinese.rm", "en_US.UTF-8", u"你好", u"世界"},
        {"chinese.rm", "en_US.UTF-8", u"ÄãºÃ", u"ÊÀ½ç"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        SCOPED_TRACE(c.locale);
        const ToolRun run =
            RunTool(dir, std::string("--format json --header ") + c.arguments, c.locale);
        const std::vector<QJsonObject> objects = JsonLines(run.out);
        ASSERT_EQ(objects.size(), 1U) << run.err;
        const QJsonObject header = objects[0]["header"].toObject();
        EXPECT_EQ(header["title"].toString().toStdU16String(), c.title);
        EXPECT_EQ(header["author"].toString().toStdU16String(), c.author);
    }
    // Stream names go through the same decoding as the title and author. at() throws if the run
    // gave no line, where an index would read past the end.
    const std::vector<QJsonObject> western1252 =
        JsonLines(RunTool(dir, "--format json --header western.rm").out);
    EXPECT_EQ(western1252.at(0)["header"]
                  .toObject()["streams"]
                  .toArray()[1]
                  .toObject()["name"]
                  .toString()
                  .toStdU16String(),
              u"Vidéo");
}

} // namespace
