// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanPackets.h"
#include "realmedia/Error.h"
#include "tests/analysis/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>

namespace {

using analysis::ScanPackets;
using analysis::ScanProgressText;
using analysis::WindowSizeFromText;
using analysis_test::Frames;
using analysis_test::kAudio;
using analysis_test::kVideo;
using analysis_test::RecordingSink;
using analysis_test::ScanBuilt;
using analysis_test::VideoFile;
using realmedia::ErrorKind;
using rmwriter::Packet;

// Builds the expected list line. The number after "Nbr packet" is the count of frames, not of
// packets: a frame split over two video packets adds one to it.
std::string Line(const std::string& clock, std::int32_t bitrate, std::int32_t frames) {
    return "Time :  " + clock + "\tBitrate :  " + std::to_string(bitrate) +
           "  Bits/s\t Nbr packet :  " + std::to_string(frames);
}

// Window of 1 second, one 1000-byte video packet per frame every 40 ms from 0.
TEST(ScanPackets, WorkedExampleOfTwoWindows) {
    // These are 53 frames of 8000 bits. A window takes in the first frame past its end and is
    // closed by the next frame's packet: frames 0 to 1040 make 27 * 8000 = 216000, and 1080 to
    // 2040 make 25 * 8000 = 200000. The frame at 2080 only opens the third window.
    const RecordingSink sink = ScanBuilt(VideoFile(Frames(0, 2080, 40)));

    ASSERT_EQ(sink.windows.size(), 2u);
    const analysis::WindowLine& first = sink.windows[0].line;
    EXPECT_EQ(first.text, "Time :  00:00:01.000\tBitrate :  216000  Bits/s\t Nbr packet :  27");
    EXPECT_EQ(first.itemData, 216000);
    EXPECT_EQ(first.bitrate, 216000.0f);
    EXPECT_EQ(first.barNumber, 1);
    EXPECT_EQ(first.frameCount, 27);
    // Closed by the 28th packet, the one with timestamp 1080, before its progress is reported.
    EXPECT_EQ(sink.windows[0].packetsReadBefore, 27);

    const analysis::WindowLine& second = sink.windows[1].line;
    EXPECT_EQ(second.text, "Time :  00:00:02.000\tBitrate :  200000  Bits/s\t Nbr packet :  25");
    EXPECT_EQ(second.itemData, 200000);
    EXPECT_EQ(second.barNumber, 2);
    EXPECT_EQ(sink.windows[1].packetsReadBefore, 52); // the packet with timestamp 2080

    ASSERT_TRUE(sink.finished);
    // The scan ends with the smallest and then the largest bitrate of the windows listed.
    EXPECT_EQ(sink.finished->first, 200000);
    EXPECT_EQ(sink.finished->second, 216000);
    EXPECT_EQ(sink.cleared, 1);
    EXPECT_EQ(sink.events.front(), "cleared");
    EXPECT_EQ(sink.events.back(), "finished");
    ASSERT_EQ(sink.reads.size(), 53u);
    // The pair is the number of packets read and the number announced. Packets are reported even
    // when their window is never listed.
    EXPECT_EQ(sink.reads.back(), std::make_pair(53, 53));
}

// Object version 1 heads have 13 bytes and a 16-bit length; read as version x 65,536 + length,
// the walk would jump 64 KiB into the payloads. Mixed with version 0 heads of the same packet
// sizes, the windows are those of the all-version-0 file, and every head is seen with its flags.
TEST(ScanPackets, VersionOnePacketsAreTheirLengthLong) {
    std::vector<Packet> mixed = Frames(0, 2080, 40);
    for (std::size_t i = 0; i < mixed.size(); i += 2) {
        mixed[i].objectVersion = 1;
        // The version 1 head is one byte longer than the version 0 head, so one byte less of
        // payload keeps the packet at 1000 bytes and the window sums equal.
        mixed[i].payloadBytes -= 1;
        // Alternates the flags over the version 1 packets, so that a flag read from the wrong
        // byte, or a fixed value, would not agree with all of them.
        mixed[i].flags = i % 4 == 0 ? 2 : 0;
    }
    // Keeps a copy of every head, since the windows alone would not show a wrong version or wrong
    // flags.
    struct HeadSink : RecordingSink {
        void PacketSeen(const realmedia::PacketHead& head) override { heads.push_back(head); }
        std::vector<realmedia::PacketHead> heads;
    };
    rmwriter::TempDir dir;
    const std::string bytes = VideoFile(mixed).Build();
    rmwriter::WriteFileBytes(dir / "mixed.rm", bytes);
    HeadSink sink;
    ScanPackets(realmedia::Input::Open((dir / "mixed.rm").string()), 1,
                analysis_test::ParamsOf(bytes, static_cast<std::int32_t>(mixed.size())), sink);

    EXPECT_EQ(sink.Texts(), ScanBuilt(VideoFile(Frames(0, 2080, 40))).Texts());
    // The counts must agree before both lists are read with one index.
    ASSERT_EQ(sink.heads.size(), mixed.size());
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.heads[i].objectVersion, mixed[i].objectVersion);
        EXPECT_EQ(sink.heads[i].packetSize, 1000);
        EXPECT_EQ(sink.heads[i].timestamp, mixed[i].timestamp);
        // Packets without flags of their own are expected to carry 2 at timestamp 0 and 0
        // elsewhere.
        EXPECT_EQ(sink.heads[i].flags, mixed[i].flags.value_or(mixed[i].timestamp == 0 ? 2 : 0));
    }
}

// Frames whose video is split into two packets around an audio packet: the audio neither ends
// the frame nor adds to it, but it is a packet read.
std::vector<Packet> FramesWithAudioInside(std::int32_t last) {
    std::vector<Packet> packets;
    for (std::int32_t t = 0; t <= last; t += 40) {
        // Each half is 488 bytes of payload and a 12-byte head. The two halves make 1000 bytes, so
        // the windows must equal those of unsplit frames.
        packets.push_back({kVideo, t, 488, std::nullopt, 0, std::nullopt});
        // The timestamp differs from that of the frame, so a scan that did not look at the stream
        // number would start a new frame here and again at the second half.
        packets.push_back({kAudio, t + 10, 288, std::nullopt, 0, std::nullopt});
        packets.push_back({kVideo, t, 488, std::nullopt, 0, std::nullopt});
    }
    return packets;
}

// Appends without sorting or shifting timestamps, so the gap between the two parts stays as the
// caller wrote it.
std::vector<Packet> Join(std::vector<Packet> a, const std::vector<Packet>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each row lists the complete expected lines, so a window too many fails just as a missing one
// does.
TEST(ScanPackets, WindowRules) {
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        std::int16_t windowSize;
        std::vector<std::string> lines;
        // Both stay empty when no window is closed, which is different from a bitrate of 0.
        std::optional<std::int32_t> minBitrate, maxBitrate;
    };
    const std::optional<std::int32_t> none;
    // In the gap row the second window holds frames 1080 and 5000 and is closed at 5040. Frames
    // 5040, 5080 and 5120 are each already past the ends at 3, 4 and 5 seconds, so each fills a
    // window alone; 5160 lies before 6 seconds and stays in the open one. In the 2-second row the
    // bits are divided by the length: 52 * 8000 / 2 = 208000.
    const Case cases[] = {
        {"the last, still open window is never listed",
         Frames(0, 2040, 40),
         1,
         {Line("00:00:01.000", 216000, 27)},
         216000,
         216000},
        {"a first timestamp above 0 counts an empty frame",
         Frames(40, 1080, 40),
         1,
         {Line("00:00:01.000", 208000, 27)},
         208000,
         208000},
        {"after a gap every frame closes a window of its own",
         Join(Frames(0, 1080, 40), Frames(5000, 5200, 40)),
         1,
         {Line("00:00:01.000", 216000, 27), Line("00:00:02.000", 16000, 2),
          Line("00:00:03.000", 8000, 1), Line("00:00:04.000", 8000, 1),
          Line("00:00:05.000", 8000, 1)},
         8000,
         216000},
        {"audio packets inside a frame do not split it",
         FramesWithAudioInside(2080),
         1,
         {Line("00:00:01.000", 216000, 27), Line("00:00:02.000", 200000, 25)},
         200000,
         216000},
        {"a 2-second window is timed by its end",
         Frames(0, 4080, 40),
         2,
         {Line("00:00:02.000", 208000, 52), Line("00:00:04.000", 200000, 50)},
         200000,
         208000},
        {"a frame at the window end does not close it", Frames(0, 1040, 40), 1, {}, none, none},
        {"no video packet at all",
         {{kAudio, 0, 500, std::nullopt, 0, std::nullopt},
          {kAudio, 3000, 500, std::nullopt, 0, std::nullopt},
          {kAudio, 6000, 500, std::nullopt, 0, std::nullopt}},
         1,
         {},
         none,
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingSink sink = ScanBuilt(VideoFile(c.packets), c.windowSize);
        EXPECT_EQ(sink.Texts(), c.lines);
        for (std::size_t i = 0; i < sink.windows.size(); ++i) {
            EXPECT_EQ(sink.windows[i].line.barNumber, static_cast<std::int32_t>(i + 1));
        }
        ASSERT_TRUE(sink.finished);
        EXPECT_EQ(sink.finished->first, c.minBitrate);
        EXPECT_EQ(sink.finished->second, c.maxBitrate);
        ASSERT_FALSE(sink.reads.empty());
        const auto total = static_cast<std::int32_t>(c.packets.size());
        // All packets count as read, audio included, even when no window was closed.
        EXPECT_EQ(sink.reads.back(), std::make_pair(total, total));
    }
}

// Where the walk over the packets ends. The fixture: frames 0 to 1080, so that the 28th packet
// (timestamp 1080) is the one that closes the first window.
TEST(ScanPackets, WhereTheWalkEnds) {
    constexpr std::int32_t kAll = 28;
    constexpr std::int32_t kCloser = 27; // 0-based index of the packet with timestamp 1080
    struct Cut {
        std::int32_t packet;
        std::size_t into; // bytes of that packet left in the file
    };
    struct Size {
        std::int32_t packet;
        std::int64_t size;
    };
    // Empty optionals leave the fixture as it is, so each row shows just the one thing it changes.
    struct Case {
        const char* name;
        std::optional<Cut> cut;
        std::optional<Size> size;
        std::optional<std::int32_t> packetCount;
        std::optional<std::int32_t> firstPacketPos;
        std::int32_t packetsRead; // the last PacketRead; 0 for none at all
        std::size_t windows;
    };
    // A packet counts as read once 10 bytes of its head are there, whether or not its payload is
    // complete. Cutting packet 27 after 9 bytes loses it and the window it would close; after 10
    // bytes both are back. Cutting packet 20 in its payload gives 21 packets read, because indexes
    // start at 0.
    const Case cases[] = {
        {"every packet", {}, {}, {}, {}, kAll, 1},
        {"packetCount 0 reads nothing", {}, {}, 0, {}, 0, 0},
        {"packetCount stops before the file ends", {}, {}, 20, {}, 20, 0},
        {"the file ends early, between packets", Cut{20, 0}, {}, {}, {}, 20, 0},
        {"the file ends inside a payload", Cut{20, 500}, {}, {}, {}, 21, 0},
        {"a head cut short is ignored", Cut{kCloser, 9}, {}, {}, {}, kCloser, 0},
        {"a head ending at the last byte is used", Cut{kCloser, 10}, {}, {}, {}, kAll, 1},
        {"packetSize 0 ends the walk before it", {}, Size{kCloser, 0}, {}, {}, kCloser, 0},
        {"a negative packetSize ends the walk before it",
         {},
         Size{kCloser, -1000},
         {},
         {},
         kCloser,
         0},
        {"packetSize 0 at the first packet", {}, Size{0, 0}, {}, {}, 0, 0},
        {"firstPacketPos 0", {}, {}, {}, 0, 0, 0},
        {"a negative firstPacketPos", {}, {}, {}, -100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmwriter::RmBuilder b = VideoFile(Frames(0, 1080, 40));
        // The first packet follows the 18 bytes of the DATA chunk's header. The offset is taken
        // before any cut or changed size is applied to the builder.
        const std::size_t start = b.Build().find("DATA") + 18;
        if (c.cut) {
            b.truncateAt = start + static_cast<std::size_t>(c.cut->packet) * 1000 + c.cut->into;
        }
        if (c.size) {
            // A length of 0 would keep the walk on the same packet, and a negative one would send
            // it backwards, so the scan has to end there.
            b.packets[static_cast<std::size_t>(c.size->packet)].sizeField = c.size->size;
        }
        // Overrides what the header would announce without touching the file's bytes, so the
        // announced count and the real one can differ.
        const auto adjust = [&c](realmedia::ScanParams& p) {
            p.packetCount = c.packetCount.value_or(p.packetCount);
            p.firstPacketPos = c.firstPacketPos.value_or(p.firstPacketPos);
        };
        const auto announced = c.packetCount.value_or(kAll);
        // The same walk whether the sink follows every packet or only the windows.
        for (const bool follows : {true, false}) {
            SCOPED_TRACE(follows ? "following every packet" : "following the windows");
            const RecordingSink sink = ScanBuilt(b, 1, adjust, -1, follows);
            // A sink that follows only the windows gets no packet reports, but the extent below
            // must still give the same count.
            if (c.packetsRead == 0 || !follows) {
                EXPECT_TRUE(sink.reads.empty());
            } else {
                ASSERT_EQ(sink.reads.size(), static_cast<std::size_t>(c.packetsRead));
                EXPECT_EQ(sink.reads.back(), std::make_pair(c.packetsRead, announced));
            }
            EXPECT_EQ(sink.extent.packetsRead, c.packetsRead);
            // Every packet of the fixture is 1000 bytes long; a walk that never starts ends at
            // the first packet, or at 0 when that lies before the file.
            const std::uint64_t firstAt =
                c.firstPacketPos ? static_cast<std::uint64_t>(std::max(*c.firstPacketPos - 1, 0))
                                 : start;
            // The end comes from the announced packet lengths, not from the size of the file: with
            // the cut 500 bytes into packet 20, it is start + 21000 although the file stops at
            // start + 20500.
            EXPECT_EQ(sink.extent.end, firstAt + static_cast<std::uint64_t>(c.packetsRead) * 1000);
            EXPECT_EQ(sink.windows.size(), c.windows);
            EXPECT_EQ(sink.cleared, 1);
            ASSERT_TRUE(sink.finished); // every one of these ends the scan without an error
            if (c.windows == 0) {
                EXPECT_FALSE(sink.finished->first);
                EXPECT_FALSE(sink.finished->second);
            }
        }
    }
}

// The sink refuses at the given packet. Stopping at 28 still leaves one window, because the packet
// with timestamp 1080 closes it before that packet's own progress is reported. A stopped scan does
// not send "finished".
TEST(ScanPackets, SinkStopsTheScan) {
    struct Case {
        std::int32_t stopAt;
        std::size_t windows;
    };
    const Case cases[] = {{1, 0}, {10, 0}, {28, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        const RecordingSink sink = ScanBuilt(
            VideoFile(Frames(0, 2080, 40)), 1, [](realmedia::ScanParams&) {}, c.stopAt);
        EXPECT_EQ(sink.reads.size(), static_cast<std::size_t>(c.stopAt));
        EXPECT_EQ(sink.windows.size(), c.windows);
        EXPECT_EQ(sink.events.back(), "read"); // nothing at all after the refusal
    }
}

TEST(ScanPackets, MissingFileIsTheFileErrorAfterTheListWasCleared) {
    rmwriter::TempDir dir;
    realmedia::ScanParams params;
    params.firstPacketPos = 1;
    params.packetCount = 10;
    RecordingSink sink;
    try {
        std::optional<realmedia::Input> opened;
        ScanPackets(
            [&]() -> const realmedia::Input& {
                // The function hands back a reference, so the input has to live outside it. The
                // optional in the enclosing block keeps it alive for the scan; a local variable
                // would be gone on return.
                return opened.emplace(realmedia::Input::Open((dir / "missing.rm").string()));
            },
            1, params, sink);
        ADD_FAILURE() << "no error";
    } catch (const realmedia::Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::FileError);
    }
    // The file is opened through the function only after the list is cleared, so a failed open
    // leaves an empty list and not the lines of an earlier scan.
    EXPECT_EQ(sink.cleared, 1);
    EXPECT_FALSE(sink.finished);
}

// The share is read / count, where read starts at 1: 1 of 8 gives 12.5. This differs from the
// Percent action, which divides a 0-based index by count - 1.
TEST(ScanProgressText, Texts) {
    struct Case {
        std::int32_t read, count;
        const char* separator;
        const char* text;
    };
    const Case cases[] = {
        {1, 8, ".", "Progress :  12.5 %"},   {1, 8, ",", "Progress :  12,5 %"},
        {8, 8, ".", "Progress :  100 %"},    {1, 3, ".", "Progress :  33.33 %"},
        {2, 3, ",", "Progress :  66,67 %"},  {1, 1, ".", "Progress :  100 %"},
        {1, 200000, ".", "Progress :  0 %"}, {1, 400, ".", "Progress :  0.25 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScanProgressText(c.read, c.count, c.separator), c.text);
    }
}

// The text is read as a number, rounded to a whole one with halves going to the even neighbour,
// and then checked: 1.5 and 2.5 both give 2, and 3.5 gives 4. Because rounding comes before the
// sign check, -0.4 is accepted as 0 while -1 is refused.
TEST(WindowSizeFromText, Conversions) {
    struct Case {
        const char* text;
        const char* separator;
        std::optional<std::int16_t> seconds; // nullopt: the error below
        // Read only when seconds is empty; in the other rows the braces are just a filler.
        ErrorKind error;
    };
    const auto mismatch = ErrorKind::TypeMismatch;
    // The mismatch rows include spellings that C's own number parsing takes, such as "0x10", "inf"
    // and "nan", and "1e", which it would read as far as the 1. Blanks and tabs are accepted
    // around the number but not inside it.
    const Case cases[] = {
        {"1", ".", 1, {}},
        {"2", ".", 2, {}},
        {" 2 ", ".", 2, {}},
        {"\t3\t", ".", 3, {}},
        {"1.5", ".", 2, {}},
        {"2.5", ".", 2, {}}, // halves to even
        {"3.5", ".", 4, {}},
        {"0", ".", 0, {}},   // refused later, by the histogram scale
        {"33", ".", 33, {}}, // likewise
        {"1e1", ".", 10, {}},
        {"5.", ".", 5, {}},
        {".5", ".", 0, {}},
        {"+2", ".", 2, {}},
        {"-0.4", ".", 0, {}},
        {"32767", ".", 32767, {}},
        {"1,5", ",", 2, {}},
        {"-1", ".", {}, ErrorKind::InvalidArgument},
        {"-32768", ".", {}, ErrorKind::InvalidArgument},
        {"32768", ".", {}, ErrorKind::Overflow},
        {"1e300", ".", {}, ErrorKind::Overflow},
        {"abc", ".", {}, mismatch},
        {"", ".", {}, mismatch},
        {"   ", ".", {}, mismatch},
        {"1,5", ".", {}, mismatch},
        {"1.5", ",", {}, mismatch},
        {"0x10", ".", {}, mismatch},
        {"1 000", ".", {}, mismatch},
        {"+ 1", ".", {}, mismatch},
        {"inf", ".", {}, mismatch},
        {"nan", ".", {}, mismatch},
        {"1e", ".", {}, mismatch},
        {".", ".", {}, mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" with " + c.separator);
        if (c.seconds) {
            EXPECT_EQ(WindowSizeFromText(c.text, c.separator), *c.seconds);
            // Skips the error part, which would otherwise report a missing error for a valid text.
            continue;
        }
        try {
            const std::int16_t got = WindowSizeFromText(c.text, c.separator);
            ADD_FAILURE() << "no error, got " << got;
        } catch (const realmedia::Error& e) {
            EXPECT_EQ(e.Kind(), c.error) << e.what();
        }
    }
}

} // namespace
