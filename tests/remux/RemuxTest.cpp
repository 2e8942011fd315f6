// SPDX-License-Identifier: GPL-3.0-or-later
// The Matroska copy: its tracks, its blocks and what it leaves out, read back by the format's
// own tools (mkvmerge, mkvinfo, MediaConch) and by ffmpeg, which decodes the copy and the
// original alike.
#include "remux/Remux.h"
#include "remux/FileOutput.h"
#include "remux/Tracks.h"

#include "realmedia/Error.h"
#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"
#include "tests/CommandOutput.h"
#include "tests/app/ToolRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::Quoted;
using rmwriter::RmBuilder;

bool Have(const char* tool) {
    return std::system((std::string(tool) + " --version >/dev/null 2>&1").c_str()) == 0 ||
           std::system((std::string(tool) + " -version >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
    std::optional<std::string> out = testtools::CommandOutput(command);
    if (!out) {
        ADD_FAILURE() << "cannot run " << command;
    }
    return out.value_or(std::string());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The copy of one file through the library, into dir.
remux::RemuxReport Remux(const std::filesystem::path& file, const rmwriter::TempDir& dir,
                         bool best = false) {
    const realmedia::Input input = realmedia::Input::Open(file.string());
    remux::RemuxSettings settings;
    settings.bestSubstream = best;
    return remux::RemuxFile(input, dir.Path().string(),
                            remux::MatroskaName(file.filename().string()), settings);
}

// The CRC-32 of Matroska (and zlib): reflected, polynomial 0xEDB88320.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// An EBML number at at (an ID keeps its length marker); false past the end.
bool EbmlNumber(const std::string& bytes, std::size_t& at, std::uint64_t& value, bool id) {
    if (at >= bytes.size()) {
        return false;
    }
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    int length = 1;
    while (length <= 8 && (first & (0x80U >> (length - 1))) == 0) {
        ++length;
    }
    if (length > 8 || at + static_cast<std::size_t>(length) > bytes.size()) {
        return false;
    }
    value = id ? first : (first & ((0x80U >> (length - 1)) - 1));
    for (int k = 1; k < length; ++k) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(k)]);
    }
    at += static_cast<std::size_t>(length);
    return true;
}

// Every cluster of the copy begins with a CRC-32 element whose value is that of the rest of the
// cluster's data; returns the clusters checked.
int CheckClusterCrcs(const std::string& bytes) {
    std::size_t at = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    // The EBML header, then into the segment.
    EXPECT_TRUE(EbmlNumber(bytes, at, id, true) && EbmlNumber(bytes, at, size, false));
    at += size;
    EXPECT_TRUE(EbmlNumber(bytes, at, id, true) && EbmlNumber(bytes, at, size, false));
    EXPECT_EQ(id, 0x18538067U);
    int clusters = 0;
    while (EbmlNumber(bytes, at, id, true) && EbmlNumber(bytes, at, size, false)) {
        if (id == 0x1F43B675U) {
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[at]), 0xBFU) << "cluster at " << at;
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[at + 1]), 0x84U);
            std::uint32_t stored = 0;
            for (int k = 3; k >= 0; --k) {
                stored = (stored << 8) |
                         static_cast<std::uint8_t>(bytes[at + 2 + static_cast<std::size_t>(k)]);
            }
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at + 6;
            EXPECT_EQ(stored, Crc32(data, size - 6)) << "cluster at " << at;
            ++clusters;
        }
        at += size;
    }
    return clusters;
}

// What the format's tools say of a copy: mkvmerge and mkvinfo read it, MediaConch passes it.
void ExpectToolsRead(const std::string& copy) {
    if (Have("mkvmerge")) {
        const std::string json = Output("mkvmerge -J " + Quoted(copy));
        EXPECT_NE(json.find("\"errors\": []"), std::string::npos) << copy << "\n" << json;
        EXPECT_NE(json.find("\"recognized\": true"), std::string::npos) << copy;
    }
    if (Have("mkvinfo")) {
        EXPECT_EQ(std::system(("mkvinfo -a " + Quoted(copy) + " >/dev/null 2>&1").c_str()), 0)
            << copy;
    }
    if (Have("mediaconch")) {
        // A home of its own: MediaConch keeps a database there that runs at once would share.
        const rmwriter::TempDir home;
        const std::string verdict =
            Output("HOME=" + Quoted(home.Path().string()) + " mediaconch -mc " + Quoted(copy));
        EXPECT_EQ(verdict.rfind("pass!", 0), 0U) << copy << "\n" << verdict;
    }
}

// The checksums of what ffmpeg decodes of each frame of the first video stream, and of each
// audio stream's samples.
std::string VideoChecksums(const std::string& file) {
    std::string sums;
    for (const std::string& line : Lines(Output("ffmpeg -v error -i " + Quoted(file) +
                                                " -map 0:v:0? -f framemd5 - 2>/dev/null"))) {
        if (!line.empty() && line[0] != '#') {
            sums += line.substr(line.rfind(',') + 1) + "\n";
        }
    }
    return sums;
}

std::string AudioChecksum(const std::string& file, int stream) {
    return Output("ffmpeg -v error -i " + Quoted(file) + " -map 0:a:" + std::to_string(stream) +
                  "? -f md5 - 2>/dev/null");
}

int AudioStreams(const std::string& file) {
    return static_cast<int>(Lines(Output("ffprobe -v quiet -select_streams a -show_entries "
                                         "stream=index -of csv=p=0 " +
                                         Quoted(file)))
                                .size());
}

// ffmpeg decodes the copy as it decodes the original, frame for frame.
void ExpectSameDecoding(const std::string& original, const std::string& copy) {
    if (!Have("ffmpeg")) {
        return;
    }
    EXPECT_EQ(VideoChecksums(copy), VideoChecksums(original)) << original;
    const int streams = AudioStreams(original);
    EXPECT_EQ(AudioStreams(copy), streams) << original;
    for (int k = 0; k < streams; ++k) {
        EXPECT_EQ(AudioChecksum(copy, k), AudioChecksum(original, k)) << original << " audio " << k;
    }
}

std::vector<std::filesystem::path> Samples() {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& dir :
         {std::filesystem::path(KORVANE_SAMPLES_DIR), std::filesystem::path("../shared/samples"),
          std::filesystem::path(KORVANE_SOURCE_DIR) / "../shared/samples"}) {
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(dir, code)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if ((ext == ".rm" || ext == ".rmvb" || ext == ".ra") &&
                std::none_of(files.begin(), files.end(),
                             [&](const auto& f) { return f.filename() == name; })) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RemuxTest, EverySampleIsCarriedWholeAndReadByTheFormatsTools) {
    const rmwriter::TempDir dir;
    int copies = 0;
    for (const std::filesystem::path& file : Samples()) {
        SCOPED_TRACE(file.string());
        remux::RemuxReport report;
        try {
            report = Remux(file, dir);
        } catch (const realmedia::Error& error) {
            // A raw RealAudio file, or one whose packets are all cut away, has nothing to carry.
            const std::string what = error.what();
            EXPECT_TRUE(what.find("nothing") != std::string::npos ||
                        what.find("no audio or video stream") != std::string::npos)
                << what;
            continue;
        }
        ++copies;
        EXPECT_GT(report.figures.frames, 0);
        EXPECT_EQ(report.figures.dropped, 0);
        const std::string bytes = rmwriter::ReadFileBytes(report.written);
        EXPECT_EQ(bytes.size(), report.figures.bytes);
        EXPECT_GT(CheckClusterCrcs(bytes), 0);
        ExpectToolsRead(report.written);
        ExpectSameDecoding(file.string(), report.written);
    }
    EXPECT_GE(copies, 5);
}

TEST(RemuxTest, FilesFfmpegWritesDecodeAsTheOriginals) {
    if (!Have("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const rmwriter::TempDir dir;
    for (const char* codec : {"rv10", "rv20"}) {
        SCOPED_TRACE(codec);
        const std::string path = (dir / (std::string(codec) + ".rm")).string();
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100 -c:a ac3 -b:a 64k -t 4 -c:v " +
            std::string(codec) + " -b:v 300k -g 12 " + Quoted(path);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const rmwriter::TempDir out;
        const remux::RemuxReport report = Remux(path, out);
        EXPECT_EQ(report.figures.tracks, 2U);
        EXPECT_EQ(report.figures.dropped, 0);
        ExpectToolsRead(report.written);
        ExpectSameDecoding(path, report.written);
    }
}

// The packets' timestamps and keyframe flags of a copy's first video track, as ffprobe reads
// them.
std::vector<std::string> VideoPackets(const std::string& copy) {
    return Lines(Output("ffprobe -v quiet -select_streams v:0 -show_entries packet=pts,flags -of "
                        "csv=p=0 " +
                        Quoted(copy)));
}

// A damaged stretch: every frame the frame list calls complete is in the copy, at its own time,
// and each one that is not whole is listed.
TEST(RemuxTest, ADamagedFileKeepsEveryCompleteFrame) {
    if (!Have("ffmpeg")) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const rmwriter::TempDir dir;
    const std::string path = (dir / "damaged.rm").string();
    std::string bytes =
        rmwriter::ReadFileBytes(std::string(KORVANE_SAMPLES_DIR) + "/ffmpeg_rv20_ac3_10s.rm");
    const std::size_t from = bytes.size() * 3 / 10;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(from + 20000), '\0');
    rmwriter::WriteFileBytes(path, bytes);

    const apptest::ToolRun frames = apptest::RunTool(dir, "--frames --format csv damaged.rm");
    std::vector<std::string> completeTimes; // of the video stream, 0
    for (const std::string& line : Lines(frames.out)) {
        // file,stream,frame,time_ms,bytes,type,key,packets,complete
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ',');) {
            fields.push_back(field);
        }
        if (fields.size() == 9 && fields[1] == "0" && fields[8] == "1") {
            completeTimes.push_back(fields[3]);
        }
    }
    const int complete = static_cast<int>(completeTimes.size());
    ASSERT_GT(complete, 100);

    const apptest::ToolRun run = apptest::RunTool(dir, "--remux out --format json damaged.rm");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string copy = (dir / "out" / "damaged.mkv").string();
    std::vector<std::string> copied;
    for (const std::string& packet : VideoPackets(copy)) {
        copied.push_back(packet.substr(0, packet.find(',')));
    }
    EXPECT_EQ(copied, completeTimes); // every complete frame, at its own time: a gap stays a gap
    EXPECT_NE(run.out.find("\"dropped_total\":"), std::string::npos) << run.out;
    ExpectToolsRead(copy);
    EXPECT_NE(run.out.find("\"remux\":{"), std::string::npos) << run.out;
    EXPECT_EQ(bytes, rmwriter::ReadFileBytes(path)); // the original is never changed
}

// RV40 B frames are shown at the time of their slice header, 13 bits of ms counted from the
// reference frame before them; the others at the time the file stores.
TEST(RemuxTest, BFramesTakeThePresentationTimeOfTheirSliceHeader) {
    if (!Have("ffprobe")) {
        GTEST_SKIP() << "no ffprobe";
    }
    struct Frame {
        std::int32_t stored;
        std::uint8_t type; // 0 I, 2 P, 3 B
        std::uint32_t pts; // the slice header's 13 bits
        std::int64_t shown;
    };
    const Frame frames[] = {
        {0, 0, 0, 0},          {120, 2, 120, 120},    {120, 3, 40, 40}, {120, 3, 80, 80},
        {8240, 2, 48, 8240},   {8240, 3, 8150, 8150}, // the 13 bits wrap between them
        {8240, 3, 8190, 8190}, {8400, 0, 208, 8400},
    };
    RmBuilder b;
    rmwriter::MdprFields video;
    video.mimeType = "video/x-pn-realvideo";
    video.avgBitRate = 100000;
    video.typeSpecific = rmwriter::VideoBlock(176, 144, 25, 0);
    video.typeSpecific.replace(8, 4, "RV40");
    b.streams = {video};
    for (const Frame& f : frames) {
        const std::uint32_t head = (std::uint32_t{f.type} << 29) | (f.pts << 6);
        std::string data = rmwriter::FrameData(0, 64);
        for (int k = 0; k < 4; ++k) {
            data[static_cast<std::size_t>(k)] = static_cast<char>(head >> (24 - 8 * k));
        }
        rmwriter::Packet packet;
        packet.stream = 0;
        packet.timestamp = f.stored;
        packet.payload = rmwriter::VideoWhole(data);
        packet.payloadBytes = static_cast<std::int32_t>(packet.payload->size());
        packet.flags = f.type == 0 ? 2 : 0;
        b.packets.push_back(packet);
    }
    const rmwriter::TempDir dir;
    const remux::RemuxReport report = Remux(b.WriteTo(dir / "b.rm"), dir);
    std::vector<std::string> expected;
    for (const Frame& f : frames) {
        expected.push_back(std::to_string(f.shown) + (f.type == 0 ? ",K_" : ",__"));
    }
    EXPECT_EQ(VideoPackets(report.written), expected);
}

// Interleaved audio is carried in whole blocks of interleaving, as Matroska readers count them
// off: a block that lost a packet, or whose first packets are missing, is left out and listed.
TEST(RemuxTest, InterleavedAudioIsCarriedInWholeBlocks) {
    RmBuilder b;
    rmwriter::MdprFields audio;
    audio.mimeType = "audio/x-pn-realaudio";
    audio.avgBitRate = 64000;
    audio.typeSpecific = rmwriter::AudioBlock(4, 44100, 2, "cook");
    audio.typeSpecific.replace(24, 4, std::string("\x00\x00\x01\x00", 4)); // coded frame size
    audio.typeSpecific.replace(40, 2, std::string("\x00\x04", 2));         // 4 packets a block
    b.streams = {audio};
    // Packets 0-1 end a block whose start is not there, 2-5 are a block, 6-8 a block that lost
    // its last packet, 9-12 a whole one.
    const bool starts[] = {false, false, true, false, false, false, true,
                           false, false, true, false, false, false};
    for (std::int32_t i = 0; i < 13; ++i) {
        b.packets.push_back({0, 100 + 23 * i, 256, std::nullopt, 0,
                             std::optional<std::uint8_t>(starts[i] ? 2 : 0)});
    }
    const rmwriter::TempDir dir;
    const std::filesystem::path file = b.WriteTo(dir / "cook.rm");
    const remux::RemuxReport report = Remux(file, dir);
    EXPECT_EQ(report.figures.frames, 8);
    ASSERT_EQ(report.figures.dropped, 2);
    const std::vector<std::uint64_t> offsets = b.PacketOffsets();
    EXPECT_EQ(report.figures.listed[0].offset, offsets[0]);
    EXPECT_EQ(report.figures.listed[0].timeMs, 100);
    EXPECT_EQ(report.figures.listed[1].offset, offsets[6]);
    EXPECT_EQ(report.figures.listed[1].timeMs, 100 + 23 * 6);
    ExpectToolsRead(report.written);
    if (Have("mkvinfo")) {
        int blocks = 0;
        for (const std::string& line : Lines(Output("mkvinfo -a " + Quoted(report.written)))) {
            blocks += line.find("Simple block: key") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(blocks, 8);
    }
}

// A multi-rate stream: each substream a track named by its place and measured rate, the highest
// rate the default; with best only that one.
TEST(RemuxTest, SubstreamsOfAMultiRateStreamAreTracksOfTheirOwn) {
    if (!Have("mkvmerge")) {
        GTEST_SKIP() << "no mkvmerge";
    }
    RmBuilder b;
    rmwriter::MdprFields video;
    video.mimeType = "video/x-pn-multirate-realvideo";
    std::string rv40 = rmwriter::VideoBlock(320, 240, 25, 0);
    rv40.replace(8, 4, "RV40");
    video.typeSpecific = rmwriter::MultiRateBlock({0, 1, 2}, {rv40, rv40, rv40});
    b.streams = {video};
    const std::int32_t sizes[] = {400, 1500, 800}; // bytes a frame: 80, 300 and 160 kbit/s
    for (std::int32_t t = 0; t < 2000; t += 40) {
        for (std::uint16_t s = 0; s < 3; ++s) {
            rmwriter::Packet packet;
            packet.timestamp = t;
            packet.payload = rmwriter::VideoWhole(
                rmwriter::FrameData(0, static_cast<std::size_t>(sizes[s]) - 2));
            packet.payloadBytes = sizes[s];
            packet.flags = t % 400 == 0 ? 2 : 0;
            packet.group = static_cast<std::uint16_t>(2 * (s + 1)); // substream s
            b.packets.push_back(packet);
        }
    }
    const rmwriter::TempDir dir;
    const std::filesystem::path file = b.WriteTo(dir / "multi.rm");
    {
        const remux::RemuxReport report = Remux(file, dir);
        EXPECT_EQ(report.figures.tracks, 3U);
        const std::string json = Output("mkvmerge -J " + Quoted(report.written));
        for (const char* name :
             {"\"1 of 3, 80 kbit/s\"", "\"2 of 3, 300 kbit/s\"", "\"3 of 3, 160 kbit/s\""}) {
            EXPECT_NE(json.find(std::string("\"track_name\": ") + name), std::string::npos)
                << name << "\n"
                << json;
        }
        const auto count = [&](const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = json.find(what); at != std::string::npos;
                 at = json.find(what, at + 1)) {
                ++n;
            }
            return n;
        };
        EXPECT_EQ(count("\"default_track\": true"), 1U);
        EXPECT_EQ(count("\"default_track\": false"), 2U);
    }
    const rmwriter::TempDir best;
    const remux::RemuxReport report = Remux(file, best, true);
    EXPECT_EQ(report.figures.tracks, 1U);
    EXPECT_EQ(report.figures.frames, 50);
    EXPECT_NE(Output("mkvmerge -J " + Quoted(report.written)).find("\"2 of 3, 300 kbit/s\""),
              std::string::npos);
}

// How each RealMedia codec travels: its Matroska codec, and how its packets become blocks.
TEST(RemuxTest, EachCodecHasItsMatroskaForm) {
    struct Case {
        const char* mime;
        std::string block;
        const char* codecId; // "" when the stream is no track
        remux::Carry carry;
    };
    std::string aac = rmwriter::AudioBlock(0, 44100, 2, "raac");
    aac.replace(74, 4,
                std::string("\x00\x00\x00\x03\x02\x12\x10", 7)); // type byte, then the config
    const Case cases[] = {
        {"video/x-pn-realvideo", rmwriter::VideoBlock(320, 240, 25, 0), "V_REAL/RV40",
         remux::Carry::VideoFrames},
        {"audio/x-pn-realaudio", rmwriter::AudioBlock(4, 44100, 2, "cook"), "A_REAL/COOK",
         remux::Carry::Interleaved},
        {"audio/x-pn-realaudio", rmwriter::AudioBlockV4(4, 22050, 1, "dnet"), "A_AC3",
         remux::Carry::SwappedAc3},
        {"audio/x-pn-realaudio", rmwriter::AudioBlockV4(4, 8000, 1, "28_8"), "A_REAL/28_8",
         remux::Carry::Interleaved},
        {"audio/x-pn-realaudio", rmwriter::AudioBlock(4, 44100, 2, "sipr"), "A_REAL/SIPR",
         remux::Carry::Interleaved},
        {"audio/x-pn-realaudio", aac, "A_AAC", remux::Carry::AacFrames},
        {"audio/x-pn-realaudio", rmwriter::AudioBlock(4, 44100, 2, "abcd"), "",
         remux::Carry::Packets},
        {"logical-fileinfo", rmwriter::FileInfoBlock({{"Title", 2, "Inside"}}), "",
         remux::Carry::Packets},
        {"application/x-pn-realevent", "", "", remux::Carry::Packets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime + std::string(" ") + c.codecId);
        realmedia::MdprHeader mdpr;
        mdpr.mimeType = c.mime;
        mdpr.typeSpecificData = c.block;
        const remux::TrackPlans plans = remux::PlanTracks({mdpr});
        if (std::string(c.codecId).empty()) {
            EXPECT_TRUE(plans.tracks.empty());
            ASSERT_EQ(plans.leftOut.size(), 1U);
            continue;
        }
        ASSERT_EQ(plans.tracks.size(), 1U);
        EXPECT_EQ(plans.tracks[0].fields.codecId, c.codecId);
        EXPECT_EQ(plans.tracks[0].carry, c.carry);
        if (c.carry == remux::Carry::AacFrames) {
            EXPECT_EQ(plans.tracks[0].fields.codecPrivate, std::string("\x12\x10", 2));
        }
    }
    // A version 4 cook header travels in the version 5 layout, its codec data at 78 where
    // Matroska readers take it from.
    std::string v4 = rmwriter::AudioBlockV4(4, 22050, 1, "cook");
    v4.back() = '\0';
    v4 += std::string("\x00\x00\x00\x03\x01\x02\x03", 7);
    const std::optional<remux::RealAudioHeader> header = remux::ReadRealAudioHeader(v4);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sampleRate, 22050U);
    EXPECT_EQ(header->channels, 1U);
    EXPECT_EQ(header->versionFive.substr(78), std::string("\x01\x02\x03", 3));
    EXPECT_EQ(header->versionFive.substr(66, 4), "cook");
}

// The copy's output: small writes buffered, large ones written with what the buffer holds,
// a write back over what is written (the seek head, the sizes) in its place; a failed write is
// the file error.
TEST(RemuxTest, TheOutputWritesEveryByteInItsPlace) {
    const rmwriter::TempDir dir;
    const std::string path = (dir / "out.bin").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        remux::FileOutput out(fd, path);
        std::uint8_t next = 0;
        for (const std::size_t size :
             {std::size_t{10}, std::size_t{70000}, std::size_t{3}, std::size_t{1} << 20,
              std::size_t{1} << 21, std::size_t{5}, std::size_t{65535}, std::size_t{65536}}) {
            std::string bytes(size, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(next++ * 7);
            }
            out.writeFully(bytes.data(), bytes.size());
            expected += bytes;
        }
        out.setFilePointer(4, libebml::seek_beginning);
        out.writeFully("back", 4);
        expected.replace(4, 4, "back");
        out.setFilePointer(0, libebml::seek_end);
        out.writeFully("end", 3);
        expected += "end";
        out.Flush();
        EXPECT_EQ(out.Size(), expected.size());
    }
    ::close(fd);
    EXPECT_TRUE(rmwriter::ReadFileBytes(path) == expected);

    const int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        remux::FileOutput out(full, "/dev/full");
        const std::string bytes(std::size_t{1} << 17, 'x');
        EXPECT_THROW(out.writeFully(bytes.data(), bytes.size()), realmedia::Error);
        ::close(full);
    }
}

// One event of an event stream's packet: its number, start and end in tenths of a second, the
// length of what follows, the type and the text.
std::string EventBytes(std::uint32_t start, std::uint32_t end, std::uint16_t type,
                       const std::string& text) {
    std::string bytes(2, '\0');
    for (const std::uint32_t value : {start, end}) {
        for (int k = 3; k >= 0; --k) {
            bytes += static_cast<char>(value >> (8 * k));
        }
    }
    const auto length = static_cast<std::uint16_t>(text.size() + 2);
    for (const std::uint16_t value : {length, type}) {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xFF);
    }
    return bytes + text;
}

// What the event stream and the logical-fileinfo stream say becomes the copy's tags: each URL
// with when it is shown, and each property by its name. A packet cut inside an event keeps the
// events before it.
TEST(RemuxTest, EventsAndFileInformationBecomeTags) {
    RmBuilder b = apptest::PacketFile(2000);
    rmwriter::MdprFields events;
    events.streamNumber = 2;
    events.mimeType = "application/x-pn-realevent";
    rmwriter::MdprFields info;
    info.streamNumber = 3;
    info.mimeType = "logical-fileinfo";
    info.typeSpecific = rmwriter::FileInfoBlock({{"Generated By", 2, "Encoder 6"}});
    b.streams.push_back(events);
    b.streams.push_back(info);
    const std::string first = EventBytes(5, 12, remux::kUrlEvent, "http://example.org/a.html");
    const std::string second =
        EventBytes(15, 20, 0x21, "Chapter two") + EventBytes(20, 30, remux::kUrlEvent, "cut");
    for (const auto& [time, payload] :
         {std::pair{500, first}, std::pair{1500, second.substr(0, second.size() - 2)}}) {
        rmwriter::Packet packet;
        packet.stream = 2;
        packet.timestamp = time;
        packet.payload = payload;
        packet.payloadBytes = static_cast<std::int32_t>(payload.size());
        b.packets.push_back(packet);
    }
    std::stable_sort(b.packets.begin(), b.packets.end(),
                     [](const rmwriter::Packet& x, const rmwriter::Packet& y) {
                         return x.timestamp < y.timestamp;
                     });
    const rmwriter::TempDir dir;
    const remux::RemuxReport report = Remux(b.WriteTo(dir / "events.rm"), dir);
    EXPECT_EQ(report.figures.tracks, 2U);
    ExpectToolsRead(report.written);
    if (!Have("mkvextract")) {
        GTEST_SKIP() << "no mkvextract";
    }
    std::string xml = Output("mkvextract " + Quoted(report.written) + " tags - 2>/dev/null");
    std::erase_if(xml, [](char c) { return c == ' ' || c == '\n'; });
    const char* expected[] = {
        "<Name>GENERATED_BY</Name><String>Encoder6</String>",
        "<Name>URL</Name><String>http://example.org/a.html</String><Simple><Name>START</Name>"
        "<String>00:00:00.500</String></Simple><Simple><Name>END</Name>"
        "<String>00:00:01.200</String></Simple>",
        "<Name>EVENT</Name><String>Chaptertwo</String><Simple><Name>TYPE</Name>"
        "<String>33</String></Simple><Simple><Name>START</Name><String>00:00:01.500</String>",
    };
    for (const char* part : expected) {
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
    }
    EXPECT_EQ(xml.find("cut"), std::string::npos) << xml;
}

// A hostile table gives no more than kMostTracks tracks and kListedLeftOut listed streams,
// whatever it holds; each stream's substreams left out are one entry.
TEST(RemuxTest, TracksAndTheStreamsLeftOutAreBounded) {
    const std::string video = rmwriter::VideoBlock(320, 240, 25, 0);
    std::vector<realmedia::MdprHeader> streams;
    const auto add = [&](std::int16_t number, const std::string& mime, const std::string& data) {
        realmedia::MdprHeader mdpr;
        mdpr.streamNumber = number;
        mdpr.mimeType = mime;
        mdpr.typeSpecificData = data;
        streams.push_back(mdpr);
    };
    // 200 substreams, 100 readable, then 2,000 streams of video and 1,500 of events.
    std::vector<std::int32_t> rules;
    std::vector<std::string> blocks;
    for (int i = 0; i < 200; ++i) {
        rules.push_back(i);
        blocks.push_back(i % 2 == 0 ? video : std::string("junk"));
    }
    add(0, "video/x-pn-multirate-realvideo", rmwriter::MultiRateBlock(rules, blocks));
    for (std::int16_t n = 1; n <= 2000; ++n) {
        add(n, "video/x-pn-realvideo", video);
    }
    for (std::int16_t n = 2001; n <= 3500; ++n) {
        add(n, "application/x-pn-realevent", "");
    }
    add(1, "video/x-pn-realvideo", video); // a stream number again: not a stream of its own
    const remux::TrackPlans plans = remux::PlanTracks(streams);
    EXPECT_EQ(plans.tracks.size(), remux::kMostTracks);
    EXPECT_EQ(plans.tracks.back().stream, 26);
    ASSERT_EQ(plans.leftOut.size(), remux::kListedLeftOut);
    EXPECT_EQ(plans.leftOutTotal, 1U + 1974 + 1500);
    EXPECT_EQ(plans.leftOut[0].why, "stream 0 (video/x-pn-multirate-realvideo): substream 2: its "
                                    "video header is not a RealVideo one (and 99 more substreams)");
    EXPECT_EQ(plans.leftOut[1].why,
              "stream 27 (video/x-pn-realvideo): past the 126 tracks a copy holds");
}

TEST(RemuxTest, TheCommandLineWritesItsRecordAndKeepsTheOriginal) {
    const rmwriter::TempDir dir;
    std::filesystem::create_directories(dir / "in" / "sub");
    RmBuilder b = apptest::PacketFile(2000);
    b.cont->title = "Title";
    b.cont->author = "Author";
    b.streams[0].typeSpecific = rmwriter::AudioBlockV4(4, 22050, 1, "dnet");
    b.WriteTo(dir / "in" / "sub" / "a.rm");
    const apptest::ToolRun json = apptest::RunTool(dir, "--remux out --format json in");
    EXPECT_EQ(json.status, 0) << json.err;
    for (const char* member : {"\"out\":\"out/sub/a.mkv\"", "\"tracks\":2", "\"frames\":102",
                               "\"dropped\":[]", "\"bytes\":", "\"seconds\":"}) {
        EXPECT_NE(json.out.find(member), std::string::npos) << member << "\n" << json.out;
    }
    rmwriter::WriteFileBytes(dir / "record.json", json.out);
    EXPECT_EQ(
        std::system(("python3 " + Quoted(KORVANE_VALIDATE_JSON) + " " + Quoted(KORVANE_SCHEMA) +
                     " < " + Quoted((dir / "record.json").string()) + " >/dev/null")
                        .c_str()),
        0);
    ASSERT_TRUE(std::filesystem::exists(dir / "out" / "sub" / "a.mkv"));
    if (Have("mkvmerge")) {
        const std::string info = Output("mkvmerge -J " + Quoted((dir / "out/sub/a.mkv").string()));
        EXPECT_NE(info.find("\"muxing_application\": \"Korvane "), std::string::npos) << info;
        EXPECT_NE(info.find("\"title\": \"Title\""), std::string::npos) << info;
    }
    // A second run never replaces the copy; the text names the error.
    const apptest::ToolRun again = apptest::RunTool(dir, "--remux out in");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("a.mkv"), std::string::npos) << again.err;
    // Nothing but the copy is left in DIR.
    int entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out")) {
        entries += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(apptest::RunTool(dir, "--substream best in").status, 2);
    EXPECT_EQ(apptest::RunTool(dir, "--remux o2 --substream most in").status, 2);
}

} // namespace
