// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FileFrames.h"
#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

realmedia::MdprHeader MultiRateStream(std::int16_t number, std::size_t substreams) {
    realmedia::MdprHeader mdpr;
    mdpr.streamNumber = number;
    mdpr.mimeType = "video/x-pn-multirate-realvideo";
    std::vector<std::int32_t> rules;
    for (std::size_t k = 0; k < substreams; ++k) {
        rules.push_back(static_cast<std::int32_t>(k));
    }
    mdpr.typeSpecificData = rmwriter::MultiRateBlock(
        rules, std::vector<std::string>(substreams, rmwriter::VideoBlock(176, 144, 15, 0)));
    return mdpr;
}

// A version 1 head: its rule names the substream of the same number.
realmedia::PacketHead HeadOf(std::int16_t stream, std::uint16_t substream) {
    realmedia::PacketHead head;
    head.objectVersion = 1;
    head.stream = stream;
    head.group = substream;
    return head;
}

// Lanes are made as packets show their substreams, for the first 64 of a table and at most
// kMostLanes in a file; what is left out is counted, whatever its packets.
TEST(FileFramesLanesTest, AreMadeForSubstreamsInUseWithinTheBounds) {
    std::vector<realmedia::MdprHeader> streams{MultiRateStream(0, 100)};
    const std::size_t most = frames::FileFrames::kMostLanes / measure::kMeasuredSubstreams;
    for (std::size_t k = 1; k < most + 3; ++k) {
        streams.push_back(MultiRateStream(static_cast<std::int16_t>(k), 64));
    }
    frames::FileFrames file(streams);
    EXPECT_EQ(file.LanesLeftOut(), 36U + 3 * 64);

    const std::string whole = rmwriter::VideoWhole(std::string(10, '\x10'));
    const auto feed = [&](std::int16_t stream, std::uint16_t substream) {
        const realmedia::PacketHead head = HeadOf(stream, substream);
        frames::FileFrames::Lane* lane = file.LaneOf(head);
        if (lane != nullptr) {
            file.Add(*lane, head, reinterpret_cast<const std::uint8_t*>(whole.data()),
                     whole.size());
        }
        return lane != nullptr;
    };
    EXPECT_TRUE(feed(0, 5));
    EXPECT_TRUE(feed(0, 63));
    EXPECT_TRUE(feed(0, 5));
    EXPECT_FALSE(feed(0, 64)) << "past the first 64 substreams";
    EXPECT_FALSE(feed(0, 99));
    EXPECT_TRUE(feed(static_cast<std::int16_t>(most - 1), 63));
    EXPECT_FALSE(feed(static_cast<std::int16_t>(most), 0)) << "past the file's lanes";
    file.Finish();

    const std::vector<frames::StreamFrames> lanes = file.Streams();
    // Each stream's first substream, and the three others that have packets.
    ASSERT_EQ(lanes.size(), most + 3);
    EXPECT_EQ(lanes[0].substream, 0);
    EXPECT_EQ(lanes[0].count, 0);
    EXPECT_EQ(lanes[1].substream, 5);
    EXPECT_EQ(lanes[1].count, 2);
    EXPECT_EQ(lanes[2].substream, 63);
    EXPECT_EQ(lanes[2].count, 1);
    EXPECT_EQ(lanes.back().stream, static_cast<std::int16_t>(most - 1));
    EXPECT_EQ(lanes.back().substream, 63);

    const frames::StreamsByNumber byNumber(lanes);
    ASSERT_EQ(byNumber.Of(0).size(), 3U);
    EXPECT_EQ(byNumber.Of(0)[2]->substream, 63);
    EXPECT_TRUE(byNumber.Of(static_cast<std::int16_t>(most)).empty());
}

// The frames, the frames' bytes and the decoding take their lanes from one table. Tables whose
// blocks went to streams it does not take (multi-rate audio before the video) still give the
// video its lanes.
TEST(FileFramesLanesTest, TablesSpentOnOtherStreamsStillGiveLanes) {
    std::vector<realmedia::MdprHeader> streams;
    const std::size_t audio = frames::kMostLanes / measure::kMeasuredSubstreams;
    for (std::size_t k = 0; k < audio; ++k) {
        realmedia::MdprHeader mdpr = MultiRateStream(static_cast<std::int16_t>(k), 64);
        mdpr.mimeType = "audio/x-pn-multirate-realaudio";
        streams.push_back(mdpr);
    }
    streams.push_back(MultiRateStream(static_cast<std::int16_t>(audio), 3));
    streams.push_back(MultiRateStream(static_cast<std::int16_t>(audio), 5)); // described already

    const realmedia::MultiRateTables tables = frames::LaneTables(streams);
    EXPECT_TRUE(tables.Of(audio)->blocks.empty()) << "the audio tables took every block kept";
    const frames::LaneTable lanes = frames::LanesOf(streams, tables, &frames::IsRealVideoStream);
    ASSERT_EQ(lanes.streams.size(), 1u);
    EXPECT_EQ(lanes.streams[0].chunk, audio);
    EXPECT_EQ(lanes.streams[0].blocks.size(), 3u);
    EXPECT_EQ(lanes.streams[0].blocks[2], rmwriter::VideoBlock(176, 144, 15, 0));
    EXPECT_EQ(lanes.streams[0].ruleSubstreams.size(), 3u);
    EXPECT_EQ(lanes.leftOut, 0u);

    frames::FileFrames file(streams, tables);
    EXPECT_EQ(file.LanesLeftOut(), 0u);
    EXPECT_NE(file.LaneOf(HeadOf(static_cast<std::int16_t>(audio), 2)), nullptr);
}

} // namespace
