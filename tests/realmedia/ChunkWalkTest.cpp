// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderTestSupport.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using realmedia::ScanParams;
using rmwriter::ChunkOrder;
using rmwriter::MdprFields;
using rmwriter::RmBuilder;

// Checks which streams the header reader keeps in its three slots, which of them it takes for the
// video, and what it stores in ScanParams. Stream, Numbered and WithStreams build the files;
// ReadChunks then shows the records themselves, and ReadHeader the values derived from them. The
// later tests compare the two chunk orders, reuse one ScanParams for two files, and push the first
// packet position to the limit of 32 bits.
constexpr const char* kVideo = "video/x-pn-realvideo";
constexpr const char* kAudio = "audio/x-pn-realaudio";

// The maximum bit rate is one above the average, so a reader that took the wrong field would show.
// The type-specific block depends on an exact match of the MIME type: a video type in upper case
// gets none.
MdprFields Stream(std::int32_t number, const std::string& mime, std::int32_t avgBitRate) {
    MdprFields m;
    m.streamNumber = number;
    m.avgBitRate = avgBitRate;
    m.maxBitRate = avgBitRate + 1;
    m.streamName = "stream " + std::to_string(number);
    m.mimeType = mime;
    if (mime == kVideo) {
        m.typeSpecific = rmwriter::VideoBlock(320, 240, 25, 0);
    } else if (mime == kAudio) {
        m.typeSpecific = rmwriter::AudioBlock(4, 44100, 2, "cook");
    }
    return m;
}

// Sets the values the tests later look for: 77 packets, 61000 ms and the title "T", whose absence
// from the result shows that CONT was not read.
RmBuilder WithStreams(std::vector<MdprFields> streams, ChunkOrder order = ChunkOrder::ContFirst) {
    RmBuilder b;
    b.prop.numPackets = 77;
    b.prop.duration = 61000;
    b.cont->title = "T";
    b.streams = std::move(streams);
    b.order = order;
    return b;
}

// Stream i gets number 10 * i and bit rate 100 * i, so a slot shows at once which stream it holds:
// number 40 and rate 400 mean the fourth. The types "x/1", "x/2" and so on are neither video nor
// audio.
std::vector<MdprFields> Numbered(int count) {
    std::vector<MdprFields> streams;
    for (int i = 1; i <= count; ++i) {
        streams.push_back(Stream(10 * i, "x/" + std::to_string(i), 100 * i));
    }
    return streams;
}

// One file and what should be read from it. Without a video stream, videoStream is 0 and
// videoAvgBitrate is the average rate of slot 1, so Numbered(2) gives 0 and 100.
struct WalkCase {
    const char* name;
    std::function<RmBuilder()> make;
    std::vector<std::int16_t> slotNumbers; // streamNumber of slots 1 to 3 (0 when not read)
    std::string title;
    std::int16_t videoStream;
    std::int32_t videoAvgBitrate;
};

TEST(ChunkWalk, SlotsContentAndScanParams) {
    // The audio stream has number 0, so in the expected {0, 1, 0} the first 0 is a stream that was
    // read and the last an empty slot.
    const std::vector<MdprFields> audioVideo = {Stream(0, kAudio, 44100),
                                                Stream(1, kVideo, 305900)};
    // Some lambdas capture audioVideo by reference, so it has to be declared before the table and
    // outlive it. With six streams ahead of CONT the later three replace the first three, and the
    // fallback rate is then 400, that of stream 40.
    const WalkCase cases[] = {
        {"CONT before the MDPR group, audio in slot 1, video in slot 2",
         [&] { return WithStreams(audioVideo); },
         {0, 1, 0},
         "T",
         1,
         305900},
        {"CONT after the MDPR group",
         [&] { return WithStreams(audioVideo, ChunkOrder::MdprFirst); },
         {0, 1, 0},
         "T",
         1,
         305900},
        {"no CONT",
         [&] { return WithStreams(audioVideo, ChunkOrder::NoCont); },
         {0, 1, 0},
         "",
         1,
         305900},
        {"0 streams", [] { return WithStreams({}); }, {0, 0, 0}, "T", 0, 0},
        {"numStreams 0 reads no MDPR even when one is there",
         [&] {
             RmBuilder b = WithStreams(audioVideo);
             // Set after the streams are in place, so PROP says 0 while two MDPR chunks follow.
             // The title is still expected, so CONT is read all the same.
             b.prop.numStreams = 0;
             return b;
         },
         {0, 0, 0},
         "T",
         0,
         0},
        {"1 stream",
         [] { return WithStreams({Stream(7, kVideo, 1000)}); },
         {7, 0, 0},
         "T",
         7,
         1000},
        {"2 streams, no video", [] { return WithStreams(Numbered(2)); }, {10, 20, 0}, "T", 0, 100},
        {"3 streams", [] { return WithStreams(Numbered(3)); }, {10, 20, 30}, "T", 0, 100},
        {"5 streams, CONT first: the first three are held",
         [] { return WithStreams(Numbered(5)); },
         {10, 20, 30},
         "T",
         0,
         100},
        {"6 streams, MDPR group first: streams 4 to 6 are held and CONT is not read",
         [] { return WithStreams(Numbered(6), ChunkOrder::MdprFirst); },
         {40, 50, 60},
         "",
         0,
         400},
        {"two video streams: slot 3 wins",
         [] {
             // Slots 1 and 3 both hold video; 3 and 3333 show that the later one replaces the
             // earlier.
             return WithStreams(
                 {Stream(1, kVideo, 1111), Stream(2, kAudio, 2222), Stream(3, kVideo, 3333)});
         },
         {1, 2, 3},
         "T",
         3,
         3333},
        {"video MIME type in upper case",
         [] {
             // Stream adds no video block for this spelling, so the stream is recognized by its
             // MIME type alone, whatever the case.
             return WithStreams({Stream(4, kAudio, 5), Stream(5, "VIDEO/X-PN-REALVIDEO", 9)});
         },
         {4, 5, 0},
         "T",
         5,
         9},
        {"video MIME type in mixed case",
         [] { return WithStreams({Stream(6, "Video/X-Pn-RealVideo", 9)}); },
         {6, 0, 0},
         "T",
         6,
         9},
        {"multi-rate video in any case is video",
         [] {
             return WithStreams({Stream(4, "video/x-pn-multirate-realvideo", 9),
                                 Stream(5, kAudio, 5),
                                 Stream(6, "Video/X-PN-MultiRate-RealVideo", 7)});
         },
         {4, 5, 6},
         "T",
         6,
         7},
        {"logical multi-rate video and multi-rate audio are not video",
         [] {
             // Both types contain a multi-rate name but do not start with "video/", so the result
             // is the fallback: stream 0 and the 5 of slot 1.
             return WithStreams({Stream(4, "audio/x-pn-multirate-realaudio", 5),
                                 Stream(5, "logical-video/x-pn-multirate-realvideo", 9)});
         },
         {4, 5, 0},
         "T",
         0,
         5},
        {"video MIME type with a trailing blank is not video",
         [] {
             return WithStreams({Stream(4, kAudio, 5), Stream(5, "video/x-pn-realvideo ", 9)});
         },
         {4, 5, 0},
         "T",
         0,
         5},
        {"video avgBitRate 0 falls back to slot 1's",
         [] {
             // Only the rate falls back. The video stream number stays 1 while 44100 comes from
             // the audio in slot 1.
             return WithStreams({Stream(0, kAudio, 44100), Stream(1, kVideo, 0)});
         },
         {0, 1, 0},
         "T",
         1,
         44100},
        {"an unknown chunk after PROP: only its identifier is passed over",
         [&] {
             // The chunk has 12 bytes. With only its identifier passed over, reading goes on at
             // its size field instead of the next chunk, and neither CONT nor the MDPR group is
             // found.
             RmBuilder b = WithStreams(audioVideo);
             b.betweenPropAndRest = rmwriter::ByteWriter().Id("RJMD").BE32(12).BE32(0).Bytes();
             return b;
         },
         {0, 0, 0},
         "",
         0,
         0},
    };
    rmwriter::TempDir dir;
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RmBuilder builder = c.make();
        const auto path = builder.WriteTo(dir / "walk.rm");
        // ScanParams does not carry the slots or the title, so the file is read once for its
        // records and again through ReadHeader.
        const realmedia::HeaderChunks chunks = rmwriter::ReadChunks(path);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(chunks.slots[k].streamNumber, c.slotNumbers[k]) << "slot " << k + 1;
        }
        EXPECT_EQ(chunks.cont.title, c.title);

        ScanParams params;
        std::string report = "untouched";
        realmedia::ReadHeader(realmedia::Input::Open(path.string()), 1, report, params);
        EXPECT_EQ(report, "untouched"); // a non-zero flag builds no report
        EXPECT_EQ(params.videoStream, c.videoStream);
        EXPECT_EQ(params.videoAvgBitrate, c.videoAvgBitrate);
        EXPECT_EQ(params.packetCount, 77);
        EXPECT_EQ(params.durationMs, 61000);
        // The DATA head has 18 bytes, so 19 makes the stored position one more than the packet's
        // offset counted from 0.
        EXPECT_EQ(params.firstPacketPos, chunks.prop.dataOffset + 19);
    }
}

TEST(ChunkWalk, BothChunkOrdersGiveTheSameRecords) {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.cont->title = "Demo";
    b.cont->author = "Someone";
    b.cont->comment = "Note";
    rmwriter::TempDir dir;
    // Only the order changes between the two writes, so a difference in the records can come from
    // nothing else.
    b.order = ChunkOrder::ContFirst;
    const auto contFirst = rmwriter::ReadChunks(b.WriteTo(dir / "a.rm"));
    b.order = ChunkOrder::MdprFirst;
    const auto mdprFirst = rmwriter::ReadChunks(b.WriteTo(dir / "b.rm"));

    EXPECT_EQ(contFirst.cont.objectId, realmedia::FourCC("CONT"));
    EXPECT_EQ(mdprFirst.cont.objectId, realmedia::FourCC("CONT"));
    EXPECT_EQ(contFirst.slots[0].objectId, realmedia::FourCC("MDPR"));
    EXPECT_EQ(mdprFirst.slots[1].objectId, realmedia::FourCC("MDPR"));
    EXPECT_EQ(contFirst.prop.dataOffset, mdprFirst.prop.dataOffset);
    // The report writes every field that matters; the two must agree to the byte.
    const realmedia::ReportSettings settings;
    // Both reports get the same name "f.rm", or the two file names would make them differ.
    EXPECT_TRUE(rmwriter::SameText(realmedia::BuildHeaderReport(contFirst, "f.rm", settings),
                                   realmedia::BuildHeaderReport(mdprFirst, "f.rm", settings)));
    EXPECT_EQ(mdprFirst.cont.comment, "Note");
    EXPECT_EQ(mdprFirst.slots[1].typeSpecificData, b.streams[1].typeSpecific);
}

TEST(ChunkWalk, ASecondFileKeepsNothingOfTheFirst) {
    rmwriter::TempDir dir;
    RmBuilder first = RmBuilder::AudioAndVideo();
    first.prop.numPackets = 500;
    RmBuilder second = WithStreams({Stream(3, kAudio, 32000)});
    second.prop.duration = 1234;
    second.prop.dataOffset = 1000;

    // The same params and report go through both reads. Without a reset, the video stream 1 of the
    // first file would remain, as the second has only an audio stream.
    ScanParams params;
    std::string report;
    realmedia::ReadHeader(realmedia::Input::Open(first.WriteTo(dir / "first.rm").string()), 1,
                          report, params);
    ASSERT_EQ(params.videoStream, 1);
    realmedia::ReadHeader(realmedia::Input::Open(second.WriteTo(dir / "second.rm").string()), 1,
                          report, params);
    EXPECT_EQ(params.videoStream, 0);
    // No video in the second file, so this is the rate of its slot 1.
    EXPECT_EQ(params.videoAvgBitrate, 32000);
    EXPECT_EQ(params.packetCount, 77);
    EXPECT_EQ(params.durationMs, 1234);
    EXPECT_EQ(params.firstPacketPos, 1019);
}

// The offset is held in 64 bits so that 0xFFFFFFFF can be written as it stands; read back as a
// signed 32-bit field it is -1.
struct OffsetCase {
    std::int64_t dataOffset;
    std::int32_t firstPacketPos; // 0: the overflow error
};

TEST(ChunkWalk, FirstPacketPositionFollowsDataOffset) {
    // The reader adds 19 in 32 bits: 2147483628 + 19 is exactly 2147483647, the largest value that
    // fits, and one more fails. For -1 the sum is 18.
    const OffsetCase cases[] = {
        {1000, 1019}, // whatever the DATA chunk's own header says
        {0, 19},         {2147483628, 2147483647},
        {2147483629, 0}, {0xFFFFFFFFll, 18}, // -1 as read: the sum still fits
    };
    rmwriter::TempDir dir;
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.dataOffset);
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.prop.dataOffset = c.dataOffset;
        b.prop.numPackets = 9;
        b.prop.duration = 8;
        const auto path = b.WriteTo(dir / "offset.rm").string();
        // Five different values, so that a field left alone can be told from one that was cleared
        // or swapped.
        ScanParams params{111, 222, 333, 444, 555};
        std::string report = "before";
        // No offset in the table has the sum 0, so 0 is free to mark the failing case.
        if (c.firstPacketPos != 0) {
            realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);
            EXPECT_EQ(params.firstPacketPos, c.firstPacketPos);
            continue;
        }
        try {
            realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_EQ(error.Kind(), realmedia::ErrorKind::Overflow);
            EXPECT_STREQ(error.what(), "Overflow: data section offset too large");
        }
        EXPECT_EQ(report, "before");
        // Stored before the sum failed: the two video fields are already cleared.
        EXPECT_EQ(params.videoStream, 0);
        EXPECT_EQ(params.videoAvgBitrate, 0);
        EXPECT_EQ(params.firstPacketPos, 111);
        EXPECT_EQ(params.packetCount, 333);
        EXPECT_EQ(params.durationMs, 555);
    }
}

} // namespace
