// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/StreamMeasure.h"
#include "measure/FileMeasure.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using measure::StreamFigures;
using measure::StreamMeasurer;

// A head of object version 0 (12 bytes) for a packet of payload bytes.
realmedia::PacketHead Head(std::int16_t stream, std::int32_t timestamp, std::uint16_t payload,
                           std::uint8_t flags = 0) {
    realmedia::PacketHead head;
    head.stream = stream;
    head.timestamp = timestamp;
    head.length = static_cast<std::uint16_t>(payload + 12);
    head.packetSize = head.length;
    head.flags = flags;
    return head;
}

constexpr std::uint8_t kKey = realmedia::kKeyframeFlag;

TEST(StreamMeasurer, CountsEveryStreamApartInStreamOrder) {
    StreamMeasurer measurer(1000);
    measurer.Add(Head(3, 0, 100, kKey));
    measurer.Add(Head(1, 10, 500));
    measurer.Add(Head(3, 500, 300, 0x01)); // reliable only: not a keyframe
    measurer.Add(Head(3, 2000, 100, kKey | 0x01));
    const std::vector<StreamFigures> streams = measurer.Streams();
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_EQ(streams[0].number, 1);
    EXPECT_EQ(streams[0].packets, 1);
    EXPECT_EQ(streams[0].bytes, 512U);
    EXPECT_EQ(streams[0].payloadBytes, 500U);
    EXPECT_FALSE(streams[0].bitrate) << "one packet spans no time";
    EXPECT_FALSE(streams[0].peakBitrate) << "its only window is the open one";
    EXPECT_FALSE(streams[0].keyframeIntervals);

    const StreamFigures& s = streams[1];
    EXPECT_EQ(s.number, 3);
    EXPECT_EQ(s.packets, 3);
    EXPECT_EQ(s.bytes, 536U);
    EXPECT_EQ(s.payloadBytes, 500U);
    EXPECT_EQ(s.firstMs, 0);
    EXPECT_EQ(s.lastMs, 2000);
    ASSERT_TRUE(s.bitrate);
    EXPECT_DOUBLE_EQ(*s.bitrate, 500 * 8 * 1000 / (2000 + 2000 / 2.0))
        << "two steps between three timestamps: the span gains one mean step";
    ASSERT_TRUE(s.peakBitrate);
    EXPECT_DOUBLE_EQ(*s.peakBitrate, 400 * 8.0) << "window 0 holds 400 payload bytes; 1 is empty";
    EXPECT_EQ(s.keyframes, 2);
    ASSERT_TRUE(s.keyframeIntervals);
    EXPECT_EQ(s.keyframeIntervals->min, 2000);
    EXPECT_EQ(s.keyframeIntervals->max, 2000);
}

TEST(StreamMeasurer, PeakIsTheFullestWholeWindowAndIntervalsSpread) {
    // Windows of 2 s from 0: [0, 2000) 300 bytes, [2000, 4000) 900, [4000, 6000) 50 then the
    // open window [6000, 8000) with 5000 bytes, which is not whole and does not count.
    StreamMeasurer measurer(2000);
    const std::vector<realmedia::PacketHead> heads = {
        Head(0, 0, 300, kKey),   Head(0, 2000, 400, kKey),  Head(0, 3999, 500),
        Head(0, 4000, 50, kKey), Head(0, 7000, 5000, kKey),
    };
    for (const auto& head : heads) {
        measurer.Add(head);
    }
    const StreamFigures s = measurer.Streams().at(0);
    EXPECT_DOUBLE_EQ(*s.peakBitrate, 900 * 8 / 2.0);
    EXPECT_EQ(s.keyframes, 4);
    EXPECT_EQ(s.keyframeIntervals->min, 2000);
    EXPECT_EQ(s.keyframeIntervals->max, 3000);
    EXPECT_DOUBLE_EQ(s.keyframeIntervals->avg, 7000 / 3.0);
}

TEST(StreamMeasurer, AKeyframeSplitOverPacketsIsOneKeyframeInTime) {
    // Two keyframes of three packets each, 4 s apart: six keyframe packets, one interval of
    // 4000 ms (not 0 between the parts of one picture).
    StreamMeasurer measurer(1000);
    for (const std::int32_t t : {0, 4000}) {
        for (int part = 0; part < 3; ++part) {
            measurer.Add(Head(1, t, 1000, kKey));
        }
        measurer.Add(Head(1, t + 40, 500));
    }
    const StreamFigures s = measurer.Streams().at(0);
    EXPECT_EQ(s.keyframes, 6);
    ASSERT_TRUE(s.keyframeIntervals);
    EXPECT_EQ(s.keyframeIntervals->min, 4000);
    EXPECT_EQ(s.keyframeIntervals->max, 4000);
    EXPECT_DOUBLE_EQ(s.keyframeIntervals->avg, 4000);

    StreamMeasurer oneKeyframe(1000);
    oneKeyframe.Add(Head(1, 0, 1000, kKey));
    oneKeyframe.Add(Head(1, 0, 1000, kKey));
    EXPECT_FALSE(oneKeyframe.Streams().at(0).keyframeIntervals);
}

TEST(StreamMeasurer, AConstantRateStreamMeetsItsRate) {
    // 100 packets of 200 payload bytes every 100 ms: 16,000 bit/s, the heads not counted and
    // the last packet lasting its 100 ms like the others. A packet split over two heads at one
    // timestamp makes no step.
    StreamMeasurer measurer(1000);
    for (std::int32_t i = 0; i < 100; ++i) {
        if (i == 50) {
            measurer.Add(Head(0, i * 100, 120));
            measurer.Add(Head(0, i * 100, 80));
        } else {
            measurer.Add(Head(0, i * 100, 200));
        }
    }
    const StreamFigures s = measurer.Streams().at(0);
    EXPECT_EQ(s.payloadBytes, 100U * 200);
    EXPECT_DOUBLE_EQ(*s.bitrate, 16000);
    EXPECT_DOUBLE_EQ(*s.peakBitrate, 16000);
}

TEST(StreamMeasurer, HostileTimestampsAndNoWindow) {
    // Backwards timestamps: the span is 0 or less, so no bitrate; a keyframe stepping back
    // makes no interval, and the next is measured from it.
    StreamMeasurer measurer(0); // no window: no peak
    measurer.Add(Head(0, 5000, 10, kKey));
    measurer.Add(Head(0, -3000, 10, kKey));
    const StreamFigures s = measurer.Streams().at(0);
    EXPECT_FALSE(s.bitrate);
    EXPECT_FALSE(s.peakBitrate);
    EXPECT_FALSE(s.keyframeIntervals);

    StreamMeasurer back(1000);
    for (const std::int32_t t : {0, 4000, 2000, 6000, 6000, 9000}) {
        back.Add(Head(1, t, 10, kKey));
    }
    const StreamFigures b = back.Streams().at(0);
    ASSERT_TRUE(b.keyframeIntervals);
    EXPECT_EQ(b.keyframeIntervals->min, 3000);
    EXPECT_EQ(b.keyframeIntervals->max, 4000);
    EXPECT_DOUBLE_EQ(b.keyframeIntervals->avg, 11000 / 3.0) << "4000, 4000 from 2000, 3000";

    StreamMeasurer negative(1000);
    negative.Add(Head(0, -1500, 10));
    negative.Add(Head(0, -1, 20));
    negative.Add(Head(0, 0, 30));
    negative.Add(Head(0, 1000, 40));
    EXPECT_DOUBLE_EQ(*negative.Streams().at(0).peakBitrate, 60 * 8.0)
        << "negative timestamps count in window 0";
}

// The streams of the file b builds, measured on its packet walk, with 1-second windows.
std::vector<StreamFigures> MeasureFile(const rmwriter::RmBuilder& b) {
    rmwriter::TempDir dir;
    const std::string path = b.WriteTo(dir / "clip.rm").string();
    return measure::MeasureFile(realmedia::Input::Open(path), 1000, {}).streams;
}

TEST(MeasureFile, MeasuresEveryStreamOfTheWalk) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.packets = {
        {0, 0, 100, {}, 0, {}},      {1, 0, 200, {}, 0, {}},      {1, 40, 200, {}, 1, 0},
        {0, 1000, 100, {}, 0, 0x02}, {1, 2000, 200, {}, 1, 0x02},
    };
    const std::vector<StreamFigures> streams = MeasureFile(b);
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_EQ(streams[0].packets, 2);
    EXPECT_EQ(streams[0].bytes, 2U * (12 + 100));
    EXPECT_EQ(streams[0].payloadBytes, 2U * 100);
    EXPECT_EQ(streams[0].keyframes, 2);
    EXPECT_EQ(streams[1].packets, 3);
    EXPECT_EQ(streams[1].bytes, (12 + 200) + 2U * (13 + 200)) << "version 1 heads are 13 bytes";
    EXPECT_EQ(streams[1].payloadBytes, 3U * 200);
    EXPECT_EQ(streams[1].keyframes, 2);
    EXPECT_EQ(streams[1].keyframeIntervals->avg, 2000);
}

TEST(MeasureFile, OnlyWholePacketsOfTheDataCount) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> dataOffset;
        std::optional<std::size_t> cutBy; // bytes cut off the end of the file
        std::int64_t packets;             // counted, of the three
    };
    const std::vector<Case> cases = {
        {"whole", {}, {}, 3},
        {"the last packet cut by the end of the file", {}, 1, 2},
        {"the end of the file inside the last head", {}, 100 + 12 - 4, 2},
        // The DATA chunk is found after the header chunks, as the check finds it.
        {"no DATA chunk where the properties say", 0, {}, 3},
        {"the properties put the DATA chunk past the end", 100000, {}, 3},
    };
    for (const Case& c : cases) {
        rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
        b.packets = {{1, 0, 100, {}, 0, {}}, {1, 40, 100, {}, 0, {}}, {1, 80, 100, {}, 0, {}}};
        b.prop.dataOffset = c.dataOffset;
        if (c.cutBy) {
            b.truncateAt = b.PacketsEnd() - *c.cutBy;
        }
        const std::vector<StreamFigures> streams = MeasureFile(b);
        std::int64_t counted = 0;
        for (const StreamFigures& s : streams) {
            counted += s.packets;
        }
        EXPECT_EQ(counted, c.packets) << c.name;
    }
}

// The damaged ranges the walk steps over, with the timestamps around them; the packets after
// them are measured too.
TEST(MeasureFile, ListsTheGapsAndMeasuresPastThem) {
    rmwriter::TempDir dir;
    for (const rmwriter::NamedFile& file : rmwriter::WalkFixtures()) {
        SCOPED_TRACE(file.name);
        const std::string path = (dir / file.name).string();
        rmwriter::WriteFileBytes(path, file.bytes);
        const measure::FileFigures figures =
            measure::MeasureFile(realmedia::Input::Open(path), 1000, {});
        std::int64_t packets = 0;
        for (const StreamFigures& s : figures.streams) {
            packets += s.packets;
        }
        EXPECT_EQ(packets, figures.end.packets);
        if (file.name != "zeros-in-the-middle") {
            EXPECT_EQ(figures.gapsCount, 0);
            EXPECT_EQ(packets, file.name == "cut-in-the-first-packet" ? 0 : 3600);
            continue;
        }
        EXPECT_EQ(packets, 3560);
        ASSERT_EQ(figures.gapsCount, 1);
        ASSERT_EQ(figures.gaps.size(), 1U);
        const measure::Gap& gap = figures.gaps[0];
        EXPECT_LT(gap.from, gap.to);
        // 1800 packets of 6 a 200 ms come before the zeros, which cover 40 packets (33 video).
        ASSERT_TRUE(gap.afterMs && gap.beforeMs);
        EXPECT_EQ(*gap.afterMs, 59960);
        EXPECT_EQ(*gap.beforeMs, 61320);
        EXPECT_EQ(figures.streams.at(1).lastMs, 119960) << "measured to the end";
    }
}

// At most kListedGaps are listed; the count goes on, and a gap's packet after is the next one.
TEST(GapList, ListsAThousandAndCountsOn) {
    measure::GapList gaps;
    gaps.Damaged(0, 10); // before any packet
    gaps.Packet(40);
    for (std::uint64_t k = 1; k <= 1200; ++k) {
        gaps.Damaged(k * 100, k * 100 + 10);
    }
    gaps.Packet(80);
    EXPECT_EQ(gaps.Count(), 1201);
    ASSERT_EQ(gaps.Gaps().size(), measure::kListedGaps);
    EXPECT_FALSE(gaps.Gaps()[0].afterMs);
    EXPECT_EQ(gaps.Gaps()[0].beforeMs, 40);
    EXPECT_EQ(gaps.Gaps()[1].afterMs, 40);
    EXPECT_EQ(gaps.Gaps().back().beforeMs, 80);
    measure::GapList last;
    last.Packet(7);
    last.Damaged(5, 9);
    EXPECT_FALSE(last.Gaps()[0].beforeMs) << "no packet follows";
}

} // namespace

namespace {

TEST(StreamMeasurer, SubstreamsByGroupByteOrRule) {
    // The table: rules 0 and 2 are substream 1, rule 1 substream 0.
    const std::vector<std::uint16_t> rules{1, 0, 1};
    struct Case {
        std::uint16_t version, group;
        std::size_t substream;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 1}, {0, 6, 2},
                          {0, 7, 2}, {1, 0, 1}, {1, 1, 0}, {1, 2, 1}, {1, 3, 0}};
    for (const Case& c : cases) {
        realmedia::PacketHead head;
        head.objectVersion = c.version;
        head.group = c.group;
        EXPECT_EQ(measure::SubstreamOf(head, rules), c.substream)
            << "version " << c.version << ", group " << c.group;
    }

    StreamMeasurer m(0);
    m.SetSubstreams(1, rules, 2);
    for (const std::uint16_t group :
         std::initializer_list<std::uint16_t>{2, 4, 4, 6}) { // 6 names substream 2, past the table
        realmedia::PacketHead head;
        head.stream = 1;
        head.length = 112;
        head.group = group;
        m.Add(head);
    }
    const std::vector<StreamFigures> streams = m.Streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].packets, 4);
    ASSERT_EQ(streams[0].substreams.size(), 2u);
    EXPECT_EQ(streams[0].substreams[0].packets, 1);
    EXPECT_EQ(streams[0].substreams[1].index, 1);
    EXPECT_EQ(streams[0].substreams[1].packets, 2);
    EXPECT_EQ(streams[0].substreams[1].payloadBytes, 200u);
}

// The file's tables share kMostMeasuredSubstreams: a table set when they are spent measures
// none, and its stream's packets count for the stream alone.
TEST(StreamMeasurer, MeasuresAtMostTheFilesSubstreams) {
    const std::size_t full = measure::kMostMeasuredSubstreams / measure::kMeasuredSubstreams;
    StreamMeasurer m(0);
    std::vector<std::uint16_t> rules(100);
    for (std::size_t k = 0; k < rules.size(); ++k) {
        rules[k] = static_cast<std::uint16_t>(k);
    }
    for (std::size_t k = 0; k < full + 1; ++k) {
        m.SetSubstreams(static_cast<std::int16_t>(k), rules, 100); // 64 of each measured
    }
    for (const std::int16_t stream :
         {std::int16_t{0}, static_cast<std::int16_t>(full - 1), static_cast<std::int16_t>(full)}) {
        for (const std::uint16_t rule : {std::uint16_t{0}, std::uint16_t{63}, std::uint16_t{64}}) {
            realmedia::PacketHead head = Head(stream, 0, 10);
            head.objectVersion = 1;
            head.group = rule;
            m.Add(head);
        }
    }
    const std::vector<StreamFigures> streams = m.Streams();
    ASSERT_EQ(streams.size(), 3u);
    for (const StreamFigures& stream : streams) {
        EXPECT_EQ(stream.packets, 3) << stream.number;
        const std::size_t measured = stream.number == static_cast<std::int16_t>(full) ? 0 : 2;
        ASSERT_EQ(stream.substreams.size(), measured) << stream.number;
        if (measured > 0) {
            EXPECT_EQ(stream.substreams[1].index, 63);
        }
    }
}

} // namespace
