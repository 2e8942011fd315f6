// SPDX-License-Identifier: GPL-3.0-or-later
// Files as real collections hold them: multi-rate streams, logical streams, more streams than
// the header report shows, metadata at the end, chained DATA chunks and raw RealAudio. Each is
// built from its layout and read through the built tool.
#include "tests/app/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace apptest;
using rmwriter::MdprFields;
using rmwriter::Packet;

// Sets the four fields these layouts vary and leaves the others at the defaults of Packet, so no
// packet made here carries a keyframe flag of its own.
Packet At(std::int32_t stream, std::int32_t timestamp, std::int32_t payload, std::uint16_t group) {
    Packet p;
    p.stream = stream;
    p.timestamp = timestamp;
    p.payloadBytes = payload;
    p.group = group;
    return p;
}

// Audio (stream 0) and a multi-rate video stream (1) of two substreams: 320x240 for the rules
// 0 and 2, 640x480 for rule 1. The packet group byte names the substream: 2 is the first, 4
// the second.
RmBuilder MultiRateVideo() {
    // Only the type-specific data of stream 1 changes. It stays one stream in the header, and its
    // two video blocks are told apart by the rules, where entry i gives the substream of rule i.
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.streams[1].typeSpecific = rmwriter::MultiRateBlock(
        {0, 1, 0}, {rmwriter::VideoBlock(320, 240, 15, 0), rmwriter::VideoBlock(640, 480, 30, 0)});
    // t takes 20 values, 0 to 1900, so each substream gets 20 packets and stream 1 gets 40. At ten
    // packets a second, 300 bytes make 24000 bits per second and 700 make 56000, the bitrates
    // expected in the JSON. Changing the step or the sizes changes those numbers too.
    for (std::int32_t t = 0; t < 2000; t += 100) {
        b.packets.push_back(At(1, t, 300, 2));
        b.packets.push_back(At(1, t, 700, 4));
        b.packets.push_back(At(0, t + 10, 200, 0));
    }
    return b;
}

MdprFields Stream(std::int32_t number, const std::string& mime, std::string typeSpecific) {
    // The MIME type doubles as the stream's name, and the rate follows from the number: stream 0
    // declares 10000, stream 6 declares 70000. No two streams therefore share a rate.
    MdprFields m;
    m.streamNumber = number;
    m.mimeType = mime;
    m.streamName = mime;
    m.avgBitRate = m.maxBitRate = 10000 * (number + 1);
    m.typeSpecific = std::move(typeSpecific);
    return m;
}

std::string FileInfo() {
    // The middle number of a property is its type: 2 goes with text, 0 with a 32-bit integer. Then
    // come pairs of physical stream and data offset, and last the rules. Two layouts use this
    // block, and both expect "Clip" back as the title.
    return rmwriter::FileInfoBlock({{"Title", 2, "Clip"}, {"Rating", 0, rmwriter::Int32Bytes(3)}},
                                   {{0, 700}, {1, 900}}, {0, 1, 1});
}

// Two rates each of audio and video, a logical stream for each, and the file information.
RmBuilder SevenStreams() {
    // The builder's own two streams are replaced as a whole below, so the numbers given to Stream
    // must match the positions in the list.
    RmBuilder b = RmBuilder::AudioAndVideo();
    const std::string audio = "audio/x-pn-multirate-realaudio";
    const std::string video = "video/x-pn-multirate-realvideo";
    b.streams = {
        Stream(0, audio, rmwriter::AudioBlock(2, 22050, 1, "cook")),
        Stream(1, audio, rmwriter::AudioBlock(5, 44100, 2, "cook")),
        Stream(2, video, rmwriter::VideoBlock(176, 144, 15, 0)),
        Stream(3, video, rmwriter::VideoBlock(352, 288, 25, 0)),
        Stream(4, "logical-" + audio, rmwriter::FileInfoBlock({}, {{0, 0}, {1, 0}}, {0, 1})),
        Stream(5, "logical-" + video, rmwriter::FileInfoBlock({}, {{2, 0}, {3, 0}}, {2, 3})),
        Stream(6, "logical-fileinfo", FileInfo()),
    };
    // Only the physical streams 0 to 3 carry packets; 4 to 6 describe other streams or the file.
    // Each of the four gets ten packets, of a size that grows with its number: stream 3 has 10
    // times 400, the 4000 payload bytes the JSON must give.
    for (std::int32_t t = 0; t < 1000; t += 100) {
        for (std::int32_t s = 0; s < 4; ++s) {
            b.packets.push_back(At(s, t, 100 * (s + 1), 0));
        }
    }
    return b;
}

rmwriter::MetadataProperty Metadata() {
    // A parent with four children of different types, so their JSON names are paths such as
    // Track/Category.
    rmwriter::MetadataProperty track{"Track", 9, "", {}};
    // The length 8 keeps the closing NUL, which a plain literal would lose: four letters, three
    // spaces and the NUL. The JSON is expected to give "Folk", without the padding. The picture is
    // expected to be left out, and the single byte 1 of Live to read as true.
    track.children = {{"Category", 1, std::string("Folk   \0", 8), {}},
                      {"Number", 4, rmwriter::Int32Bytes(7), {}},
                      {"Picture", 5, "\x89PNG", {}},
                      {"Live", 3, std::string(1, '\1'), {}}};
    // The root has an empty name, and the expected paths begin at Track, with nothing in front of
    // it.
    return {"", 9, std::string(1, '\0'), {track}};
}

RmBuilder WithMetadata() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    for (std::int32_t t = 0; t < 1000; t += 100) {
        b.packets.push_back(At(1, t, 500, 0));
    }
    // The index goes first and the rest is appended to afterData, which puts the metadata behind
    // it. The ID3v1 tag must come last of all, since readers look for it in the final 128 bytes of
    // a file. Its two numbers are the track, 4, and the genre, 17.
    b.AddIndex();
    b.afterData += rmwriter::MetadataChunk(Metadata()) +
                   rmwriter::Id3v1Tag("A Title", "An Artist", "An Album", "1999", "Notes", 4, 17);
    return b;
}

// Twelve packets in two DATA chunks of six, the first pointing at the second.
RmBuilder ChainedData() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    // t runs from 0 to 1100, twelve packets in all, and the audio stream gets none.
    for (std::int32_t t = 0; t < 1200; t += 100) {
        b.packets.push_back(At(1, t, 400, 0));
    }
    // The number is a packet index: packets 0 to 5 stay in the first chunk, and packet 6 opens the
    // second.
    b.dataBreaks = {6};
    return b;
}

std::string RawAudio() {
    // This layout has no RealMedia chunks at all, so it comes from its own writer and not from
    // RmBuilder. The 3000 bytes of audio leave room to cut 1000 off the end and still have the
    // header whole.
    rmwriter::RawAudioFields f;
    f.title = "Song";
    f.author = "Singer";
    f.copyright = "(c) 1920";
    f.comment = "transfer";
    f.dataBytes = 3000;
    return rmwriter::RawAudioFile(f);
}

// The member at a path of keys and indices, "header/streams/1/video/width".
QJsonValue Member(QJsonValue value, const std::string& path) {
    // Each round takes the key up to the next slash, or to the end of the path. For "header/id3"
    // the keys end at 6 and 10; start then becomes 11, past the size of 10, and the loop is over.
    // A slash inside a member's name cannot be addressed, so the metadata, with names like
    // Track/Number, is compared as one object.
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string key = path.substr(start, end - start);
        if (value.isArray()) {
            // On an array the key must be a number, or stoi throws. An index past the end gives an
            // undefined value, not an error.
            value = value.toArray().at(std::stoi(key));
        } else {
            // A missing member is undefined, and an undefined value turns into an empty object, so
            // the rest of the path stays undefined as well. A case can therefore expect absence by
            // expecting Undefined.
            value = value.toObject().value(QString::fromStdString(key));
        }
        start = end + 1;
    }
    return value;
}

QJsonObject JsonOf(const rmwriter::TempDir& dir, const std::string& name) {
    // For a single file only: the output is parsed as one document, and a second JSON line would
    // make it invalid and the result an empty object.
    const ToolRun run = RunTool(dir, "--format json " + name);
    // The function returns a value, so the fatal ASSERT forms cannot be used here; after a failed
    // run the caller still goes on with whatever was parsed.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

// bytes is a function, so a file is built inside the loop, under the trace that names its case.
// The members are pairs of a path for Member and the value expected there.
struct JsonCase {
    const char* name;
    std::function<std::string()> bytes;
    std::vector<std::pair<std::string, QJsonValue>> members;
};

TEST(RealFiles, JsonMembersOfEachLayout) {
    // The two substreams of MultiRateVideo as the JSON should show them. The first one also stands
    // for the stream as a whole, in the stream's own video member.
    const QJsonObject small{{"width", 320}, {"height", 240}, {"fps", 15}, {"codec", "RV40"}};
    const QJsonObject large{{"width", 640}, {"height", 480}, {"fps", 30}, {"codec", "RV40"}};
    // The byte counts of the measurement include 12 bytes for each packet besides its payload,
    // hence 312 for 300. The index in a measured path is a position among the streams that have
    // packets, not a stream number: in the chained file only the video has any, so it stands at 0.
    const JsonCase cases[] = {
        {"multi-rate video",
         [] { return MultiRateVideo().Build(); },
         {{"header/streams/1/video", small},
          {"header/streams/1/substreams",
           QJsonArray{QJsonObject{{"video", small}}, QJsonObject{{"video", large}}}},
          {"header/streams/1/rules", QJsonArray{0, 1, 0}},
          {"header/streams/0/audio/codec", "COOK"},
          // 20 packets each, 100 ms apart: 2 s of payload.
          {"measured/streams/1/substreams/0/index", 0},
          {"measured/streams/1/substreams/0/packets", 20},
          {"measured/streams/1/substreams/0/bytes", 20 * 312},
          {"measured/streams/1/substreams/0/payload_bytes", 20 * 300},
          {"measured/streams/1/substreams/0/bitrate", 24000},
          {"measured/streams/1/substreams/1/index", 1},
          {"measured/streams/1/substreams/1/packets", 20},
          {"measured/streams/1/substreams/1/bytes", 20 * 712},
          {"measured/streams/1/substreams/1/payload_bytes", 20 * 700},
          {"measured/streams/1/substreams/1/bitrate", 56000},
          // Each payload reads as one whole frame: the substreams' frames are their own.
          {"measured/streams/1/substreams/1/frames/count", 20},
          {"measured/streams/1/substreams/2", QJsonValue(QJsonValue::Undefined)},
          {"measured/streams/1/packets", 40},
          {"measured/streams/0/substreams", QJsonValue(QJsonValue::Undefined)}}},
        {"file information with physical streams and rules",
         [] {
             // The logical stream is added as number 2 behind the usual two, without packets, so
             // only the header's members are checked.
             RmBuilder b = RmBuilder::AudioAndVideo();
             b.streams.push_back(Stream(2, "logical-fileinfo", FileInfo()));
             return b.Build();
         },
         {{"header/streams/2/logical", QJsonObject{{"streams", QJsonArray{0, 1}},
                                                   {"data_offsets", QJsonArray{700, 900}},
                                                   {"rules", QJsonArray{0, 1, 1}}}},
          {"header/streams/2/properties", QJsonObject{{"Title", "Clip"}, {"Rating", 3}}}}},
        {"seven streams",
         [] { return SevenStreams().Build(); },
         {{"header/stream_count", 7},
          {"header/streams/6/number", 6},
          {"header/streams/1/audio/sample_rate", 44100},
          {"header/streams/3/video/width", 352},
          {"header/streams/4/logical/streams", QJsonArray{0, 1}},
          {"header/streams/5/logical/rules", QJsonArray{2, 3}},
          {"header/streams/6/properties/Title", "Clip"},
          {"measured/streams/3/number", 3},
          {"measured/streams/3/payload_bytes", 4000}}},
        {"two chained DATA chunks",
         [] { return ChainedData().Build(); },
         {{"measured/streams/0/packets", 12}, {"measured/streams/0/payload_bytes", 12 * 400}}},
        {"metadata and ID3v1 after the index",
         [] { return WithMetadata().Build(); },
         {{"header/metadata",
           QJsonObject{{"Track/Category", "Folk"}, {"Track/Number", 7}, {"Track/Live", true}}},
          {"header/id3", QJsonObject{{"title", "A Title"},
                                     {"artist", "An Artist"},
                                     {"album", "An Album"},
                                     {"year", "1999"},
                                     {"comment", "Notes"},
                                     {"genre", 17},
                                     {"track", 4}}}}},
        {"raw RealAudio",
         [] { return RawAudio(); },
         {{"header/title", "Song"},
          {"header/author", "Singer"},
          {"header/copyright", "(c) 1920"},
          {"header/comment", "transfer"},
          {"header/streams",
           QJsonArray{QJsonObject{{"number", 0},
                                  {"mime", "audio/x-pn-realaudio"},
                                  {"audio", QJsonObject{{"codec", "dnet"},
                                                        {"flavour", 4},
                                                        {"channels", 1},
                                                        {"sample_rate", 22050}}}}}},
          {"analysis", QJsonValue(QJsonValue::Undefined)}}},
    };
    rmwriter::TempDir dir;
    // All the files stay in one folder, so that the run after the loop can read them together.
    std::filesystem::create_directory(dir / "all");
    int n = 0;
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The files are numbered from 1 in the order of the cases, which leads from a name in the
        // validator's output back to its layout.
        const std::string name = "all/" + std::to_string(++n) + ".rm";
        rmwriter::WriteFileBytes(dir / name, c.bytes());
        const QJsonObject json = JsonOf(dir, name);
        for (const auto& [path, expected] : c.members) {
            EXPECT_EQ(Member(json, path), expected) << path;
        }
    }
    // The pipe is part of the arguments, so the status is that of the last program, the validator.
    // It reads the JSON lines of all six layouts and holds them against the schema, which also
    // covers members no case lists.
    const ToolRun valid =
        RunTool(dir, "--format json all | python3 " + Quoted(KORVANE_VALIDATE_JSON) + " " +
                         Quoted(KORVANE_SCHEMA));
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
}

// libavformat reads a multi-rate stream as one stream per substream. Its cook decoder needs
// data the fixtures' audio lacks, so the fixture here is the video alone; libavformat also
// rebuilds RealVideo frames from their slices, so its packet sizes are its own, and it reads a
// chain of DATA chunks only as far as the first.
TEST(RealFiles, FfprobeReadsTheSubstreamsAsTheJsonGivesThem) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffprobe";
    }
    rmwriter::TempDir dir;
    RmBuilder file = MultiRateVideo();
    // With the audio gone, the video moves to position 0 of the header's list, though its number
    // is still 1. That is why the paths below say streams/0 while the packets say 1. The packets
    // of the removed stream have to go as well, or they would belong to no stream.
    file.streams.erase(file.streams.begin());
    std::erase_if(file.packets, [](const Packet& p) { return p.stream == 0; });
    // 25 packets of the second substream against 20 of the first.
    for (std::int32_t t = 2000; t < 2500; t += 100) {
        // Five more at 2000 to 2400, for the second substream alone. With equal counts, a swap of
        // the two substreams would pass the packet comparison unseen.
        file.packets.push_back(At(1, t, 700, 4));
    }
    file.WriteTo(dir / "multi.rm");
    const ToolRun probe =
        RunProgram(dir, "ffprobe",
                   "-v error -show_entries stream=codec_tag_string,width,height,r_frame_rate "
                   "-show_entries packet=stream_index -of json multi.rm");
    ASSERT_EQ(probe.status, 0) << probe.err;
    const QJsonObject theirs =
        QJsonDocument::fromJson(QByteArray::fromStdString(probe.out)).object();
    const QJsonObject ours = JsonOf(dir, "multi.rm");

    const QJsonArray streams = theirs.value("streams").toArray();
    const QJsonArray substreams = Member(ours, "header/streams/0/substreams").toArray();
    const QJsonArray measured = Member(ours, "measured/streams/0/substreams").toArray();
    // These three stop the test on a mismatch, because the loop below reads all the lists with one
    // index and packets has just two entries.
    ASSERT_EQ(streams.size(), 2);
    ASSERT_EQ(substreams.size(), streams.size());
    ASSERT_EQ(measured.size(), streams.size());
    std::vector<int> packets(2, 0);
    for (const QJsonValue packet : theirs.value("packets").toArray()) {
        // at() throws on an index above 1, so a packet of an unexpected third stream cannot be
        // counted silently.
        ++packets.at(static_cast<std::size_t>(packet.toObject().value("stream_index").toInt()));
    }
    for (qsizetype i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject stream = streams.at(i).toObject();
        const QJsonObject video = substreams.at(i).toObject().value("video").toObject();
        EXPECT_EQ(stream.value("codec_tag_string"), video.value("codec"));
        EXPECT_EQ(stream.value("width"), video.value("width"));
        EXPECT_EQ(stream.value("height"), video.value("height"));
        // ffprobe gives the rate as a fraction in text, the JSON as a number: 15 becomes "15/1"
        // before the two are compared.
        EXPECT_EQ(stream.value("r_frame_rate").toString(),
                  QString::number(video.value("fps").toInt()) + "/1");
        EXPECT_EQ(packets.at(static_cast<std::size_t>(i)),
                  measured.at(i).toObject().value("packets").toInt());
    }
}

// The file the README, the package and the Open dialog offer: a player decodes it, and its
// bitrate varies enough to show what the analysis is for.
TEST(RealFiles, TheShippedSamplePlaysAndItsBitrateVaries) {
    rmwriter::TempDir dir;
    const ToolRun json = RunTool(dir, "--format json " + Quoted(KORVANE_SAMPLE_FILE));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const QJsonObject analysis = QJsonDocument::fromJson(QByteArray::fromStdString(json.out))
                                     .object()
                                     .value("analysis")
                                     .toObject();
    EXPECT_EQ(analysis.value("stream_mime").toString(), "video/x-pn-realvideo");
    // Enough windows for a variation to be visible at all; the next line asks for the variation
    // itself.
    EXPECT_GE(analysis.value("windows").toArray().size(), 50);
    // A minimum of 0 is allowed, and then any positive maximum will do. If both members were
    // missing, they would read as 0 and the comparison would fail, as it should.
    EXPECT_GT(analysis.value("max_bitrate").toInt(), 20 * analysis.value("min_bitrate").toInt());
    const ToolRun check = RunTool(dir, "--check " + Quoted(KORVANE_SAMPLE_FILE));
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    // Asked only now, so that the tool's own reading and check of the sample are tested on
    // machines without ffmpeg too.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const ToolRun decoded =
        RunProgram(dir, "ffmpeg", "-v error -i " + Quoted(KORVANE_SAMPLE_FILE) + " -f null -");
    EXPECT_EQ(decoded.status, 0);
    // ffmpeg can meet decoding errors and still exit with 0. At this log level it prints nothing
    // but errors, so empty output is the stronger test.
    EXPECT_EQ(decoded.out + decoded.err, "");
}

TEST(RealFiles, TheHeaderReportKeepsItsThreeSlots) {
    rmwriter::TempDir dir;
    SevenStreams().WriteTo(dir / "seven.rm");
    MultiRateVideo().WriteTo(dir / "multi.rm");
    const ToolRun seven = RunTool(dir, "--header seven.rm");
    // The count is the true one, 7, although only the streams 0 to 2 are described; the next line
    // makes sure that number 3 does not appear.
    EXPECT_NE(seven.out.find("Number of streams : 7\r\n"), std::string::npos);
    EXPECT_EQ(seven.out.find("Stream number : 3\r\n"), std::string::npos) << seven.out;
    const ToolRun multi = RunTool(dir, "--header multi.rm");
    // One search string for both substreams, so their lines must follow each other directly, in
    // the order of the substreams, within the one stream.
    EXPECT_NE(multi.out.find("Video resolution : 320x240\r\nFrame rate : 15 fps\r\n"
                             "Video resolution : 640x480\r\nFrame rate : 30 fps\r\n"),
              std::string::npos)
        << multi.out;
}

TEST(RealFiles, TheFolderWalkTakesRawRealAudioForJsonTheCheckAndTheRepair) {
    rmwriter::TempDir dir;
    std::filesystem::create_directory(dir / "music");
    rmwriter::WriteFileBytes(dir / "music" / "song.ra", RawAudio());
    // A neighbour that is not media, to show that the walk chooses among the files and does not
    // take whatever the folder holds.
    rmwriter::WriteFileBytes(dir / "music" / "notes.txt", "not audio");
    const ToolRun json = RunTool(dir, "--format json music");
    EXPECT_NE(json.out.find("\"file\":\"music/song.ra\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("notes.txt"), std::string::npos);
    const ToolRun check = RunTool(dir, "--check music");
    // The information line about raw audio does not count as damage: the status remains 0 and the
    // verdict is ok.
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("music/song.ra: ok\n  info raw-audio"), std::string::npos)
        << check.out;
    const ToolRun text = RunTool(dir, "--header music");
    EXPECT_EQ(text.out.find("song.ra"), std::string::npos) << "the text modes stay as they are";

    // The repair takes them too: a cut one is a file it cannot repair, never passed over.
    const std::string song = RawAudio();
    // Written only now, so the runs above meet a folder with one whole song. The cut takes 1000 of
    // the 3000 audio bytes and leaves the header as it was.
    rmwriter::WriteFileBytes(dir / "music" / "cut.ra", song.substr(0, song.size() - 1000));
    const ToolRun repair = RunTool(dir, "--repair out music");
    // One file that cannot be repaired decides the status of the whole run, even though the other
    // one is fine and has its own line.
    EXPECT_EQ(repair.status, 3) << repair.err;
    EXPECT_NE(repair.out.find("music/cut.ra: cannot repair: "), std::string::npos) << repair.out;
    EXPECT_NE(repair.out.find("music/song.ra: nothing to repair (ok)\n"), std::string::npos)
        << repair.out;
    // A failed repair leaves nothing in the output folder that could be mistaken for a repaired
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "cut.ra"));
}

} // namespace
