// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/BufferModel.h"

#include <gtest/gtest.h>

namespace {

realmedia::PacketHead Packet(std::uint64_t offset, std::uint16_t length, std::int32_t ms) {
    realmedia::PacketHead head;
    head.offset = offset;
    head.length = length;
    head.timestamp = ms;
    return head;
}

TEST(BufferModelTest, NeededPrerollRateAndStallsFollowTheArrivalOfEachPacketsEnd) {
    // At 8000 bits/s a byte takes 1 ms. Packets end at bytes 1000, 1500, 3000 and play at
    // 0, 500, 1000 ms after the first: they arrive 1000, 1000 and 2000 ms late without preroll.
    frames::BufferModel model(8000, 500);
    model.KeepPoints();
    model.Add(Packet(900, 100, 100));
    model.Add(Packet(1000, 500, 600));
    model.Add(Packet(1500, 1500, 1100));
    const frames::BufferFigures f = model.Figures();
    EXPECT_EQ(f.packets, 3);
    EXPECT_EQ(f.prerollNeededMs, 2000);
    // 3000 bytes x 8000 / (1000 + 500 ms) = 16000 bits/s.
    EXPECT_EQ(f.rateNeededBps, 16000);
    // Late by 500 ms at the first packet; the clock then runs 500 ms behind, and the third is
    // late by 2000 - 500 - 500 = 1000 ms more.
    EXPECT_EQ(f.stalls, 2);
    EXPECT_EQ(f.stallMs, 1500);
    EXPECT_EQ(f.longestStallMs, 1000);
    EXPECT_EQ(f.firstStallMs, 0);
    ASSERT_EQ(model.Points().size(), 3U);
    EXPECT_TRUE(model.Points()[0].stalled);
    EXPECT_FALSE(model.Points()[1].stalled);
    EXPECT_DOUBLE_EQ(model.Points()[1].playMs, 1500); // 500 + 500 + the first stall
    EXPECT_DOUBLE_EQ(model.Points()[1].leadBytes, 0);
    ASSERT_EQ(f.links.size(), frames::kNamedLinks.size());
    EXPECT_EQ(f.links[0].name, "modem28");
    // 3000 x 8000 / 28800 = 833.3 ms for the last packet, due at 1000 ms: the first needs most.
    EXPECT_EQ(f.links[0].prerollNeededMs, 278); // 1000 x 8000 / 28800 rounded up
}

TEST(BufferModelTest, FiguresWithoutMeaningAreNone) {
    frames::BufferModel none(0, 0);
    EXPECT_FALSE(none.Figures().prerollNeededMs);
    EXPECT_FALSE(none.Figures().stalls);
    EXPECT_FALSE(none.Figures().rateNeededBps);
    none.Add(Packet(100, 10, 0));
    EXPECT_FALSE(none.Figures().prerollNeededMs);          // no rate
    EXPECT_FALSE(none.Figures().rateNeededBps);            // no preroll: due at the start
    EXPECT_EQ(none.Figures().links[4].prerollNeededMs, 2); // 110 x 8000 / 512000 rounded up

    frames::BufferModel fast(1000000000, 1000);
    fast.Add(Packet(0, 100, 0));
    fast.Add(Packet(100, 100, 40));
    EXPECT_EQ(fast.Figures().prerollNeededMs, 1);
    EXPECT_EQ(fast.Figures().stalls, 0);
    EXPECT_EQ(fast.Figures().stallMs, 0);
    EXPECT_FALSE(fast.Figures().firstStallMs);
}

TEST(BufferModelTest, LinkRatesReadNumbersSuffixesAndNames) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> bps;
    };
    const Case cases[] = {
        {"56000", 56000},   {"56k", 56000},      {"1.5M", std::nullopt},  {"2M", 2000000},
        {"modem56", 56000}, {"dsl", 512000},     {"0", std::nullopt},     {"-5", std::nullopt},
        {"", std::nullopt}, {"k", std::nullopt}, {"3000M", std::nullopt}, {"12x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frames::ParseLinkRate(c.text), c.bps);
    }
}

} // namespace
