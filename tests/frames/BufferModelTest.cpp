// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/BufferModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Checks the figures a buffer model gives for a run of packets: the preroll and rate they need,
// their stalls, and the preroll on named links. Packets go in one by one through Add, and Figures
// is read after them. The first tests compare with numbers worked out by hand, the last with
// ExactFigures, which computes the same figures from the whole list. What counts of a packet is
// where it ends, offset plus length, and its timestamp less that of the first.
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
    // Timestamps start at 100 so that the test tells time since the first packet from the bare
    // timestamp: taken bare, the last packet would need 3000 - 1100 = 1900 ms and not 2000.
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
    // The place of a stall is given in media time, counted from the first timestamp, so the 500 ms
    // of preroll are not in it.
    EXPECT_EQ(f.firstStallMs, 0);
    ASSERT_EQ(model.Points().size(), 3U);
    EXPECT_TRUE(model.Points()[0].stalled);
    EXPECT_FALSE(model.Points()[1].stalled);
    EXPECT_DOUBLE_EQ(model.Points()[1].playMs, 1500); // 500 + 500 + the first stall
    // At 1500 ms one byte per ms has brought 1500 bytes, just where the second packet ends, so it
    // is in time with nothing to spare.
    EXPECT_DOUBLE_EQ(model.Points()[1].leadBytes, 0);
    ASSERT_EQ(f.links.size(), frames::kNamedLinks.size());
    EXPECT_EQ(f.links[0].name, "modem28");
    // 3000 x 8000 / 28800 = 833.3 ms for the last packet, due at 1000 ms: the first needs most.
    EXPECT_EQ(f.links[0].prerollNeededMs, 278); // 1000 x 8000 / 28800 rounded up
}

TEST(BufferModelTest, FiguresWithoutMeaningAreNone) {
    // Rate 0 leaves arrival times undefined. Such figures are empty optionals, so that a caller
    // can tell them from a real 0.
    frames::BufferModel none(0, 0);
    EXPECT_FALSE(none.Figures().prerollNeededMs);
    EXPECT_FALSE(none.Figures().stalls);
    EXPECT_FALSE(none.Figures().rateNeededBps);
    none.Add(Packet(100, 10, 0));
    EXPECT_FALSE(none.Figures().prerollNeededMs);          // no rate
    EXPECT_FALSE(none.Figures().rateNeededBps);            // no preroll: due at the start
    EXPECT_EQ(none.Figures().links[4].prerollNeededMs, 2); // 110 x 8000 / 512000 rounded up

    // At this rate 100 bytes take 100 x 8000 / 10^9 = 0.0008 ms, which rounds up to 1 ms of
    // preroll; the second packet, due 40 ms later, needs none.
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
    // A suffix scales a decimal number, and the result must be a whole number of bits per second
    // from 1 to 2147483647: 2147.483647M is that bound exactly and 2147.483648M is one over. A
    // point needs digits on both sides.
    const Case cases[] = {
        {"56000", 56000},
        {"56k", 56000},
        {"1.5M", 1500000},
        {"56.6k", 56600},
        {"2147.483647M", 2147483647},
        {"0.001k", 1},
        {"2M", 2000000},
        {"modem56", 56000},
        {"dsl", 512000},
        {"0", std::nullopt},
        {"0.0M", std::nullopt},
        {"-5", std::nullopt},
        {"-1.5M", std::nullopt},
        {"", std::nullopt},
        {"k", std::nullopt},
        {".5M", std::nullopt},
        {"1.M", std::nullopt},
        {"1.5", std::nullopt},     // a part of a bit per second
        {"1.0005k", std::nullopt}, // likewise
        {"1.5.5M", std::nullopt},
        {"1.-5M", std::nullopt},
        {"2147.483648M", std::nullopt},
        {"3000M", std::nullopt},
        {"12x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frames::ParseLinkRate(c.text), c.bps);
    }
}

// The model's figures worked out packet by packet in 128 bits, straight from their formulas.
__extension__ typedef __int128 Exact;

// Division in C++ cuts toward zero, which already rounds a negative quotient up, so 1 is added
// just for a positive one with a remainder: 8000000 / 28800 is 277 and a remainder, giving 278,
// while -7 / 2 stays -3. The divisor must be positive.
std::int64_t CeilOf(Exact a, Exact b) {
    return static_cast<std::int64_t>(a / b + (a % b != 0 && a > 0 ? 1 : 0));
}

// Sums stay in milliseconds times the rate and are divided once at the end, so no rounding piles
// up from packet to packet.
frames::BufferFigures ExactFigures(const std::vector<realmedia::PacketHead>& packets,
                                   std::int64_t rate, std::int64_t preroll) {
    frames::BufferFigures f;
    f.packets = static_cast<std::int64_t>(packets.size());
    Exact need = 0;
    Exact rateNum = 0;
    Exact rateDen = 1;
    bool due = false;
    // Sum of the stalls so far, in milliseconds times the rate; later packets are due that much
    // later.
    Exact shift = 0;
    Exact longest = 0;
    std::int64_t stalls = 0;
    std::vector<Exact> linkNeeds(frames::kNamedLinks.size());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // Bytes x 8000 are bits x 1000, so dividing by bits per second gives milliseconds.
        const Exact bits = static_cast<Exact>(packets[i].offset + packets[i].length) * 8000;
        // The timestamp is widened before the subtraction, because the least and the most 32-bit
        // values lie 2^32 - 1 apart.
        const Exact at = static_cast<Exact>(packets[i].timestamp) - packets[0].timestamp;
        for (std::size_t k = 0; k < linkNeeds.size(); ++k) {
            const Exact linkNeed = bits - at * frames::kNamedLinks[k].bps;
            linkNeeds[k] = i == 0 ? linkNeed : std::max(linkNeeds[k], linkNeed);
        }
        // A packet due at or before the start of loading leaves no time for data to arrive, so one
        // such packet leaves the whole run without a needed rate.
        due = due || at + preroll <= 0;
        // Compares bits / time with the fraction kept by cross-multiplying, which holds because
        // both denominators are positive. In the first test the first packet gives 8000000 / 500
        // and the third 24000000 / 1500, both 16000, and the strict comparison keeps the first.
        if (at + preroll > 0 && bits * rateDen > rateNum * (at + preroll)) {
            rateNum = bits;
            rateDen = at + preroll;
        }
        need = i == 0 ? bits - at * rate : std::max(need, bits - at * rate);
        // Arrival less the due time, the preroll and the earlier stalls. For the third packet of
        // the first test: 24000000 - 8000000 - 4000000 - 4000000 = 8000000, or 1000 ms at rate
        // 8000.
        const Exact late = bits - at * rate - static_cast<Exact>(preroll) * rate - shift;
        if (rate > 0 && late > 0) {
            ++stalls;
            shift += late;
            longest = std::max(longest, late);
            if (!f.firstStallMs) {
                // A timestamp that steps back behind the first would place the stall before the
                // start, so it is held at 0.
                f.firstStallMs = static_cast<std::int64_t>(std::max<Exact>(at, 0));
            }
        }
    }
    for (std::size_t k = 0; k < linkNeeds.size(); ++k) {
        f.links.push_back(
            {frames::kNamedLinks[k].name, frames::kNamedLinks[k].bps,
             std::max<std::int64_t>(0, CeilOf(linkNeeds[k], frames::kNamedLinks[k].bps))});
    }
    if (preroll > 0 && !due) {
        f.rateNeededBps = CeilOf(rateNum, rateDen);
    }
    if (rate > 0) {
        f.prerollNeededMs = std::max<std::int64_t>(0, CeilOf(need, rate));
        f.stalls = stalls;
        f.stallMs = CeilOf(shift, rate);
        f.longestStallMs = CeilOf(longest, rate);
    }
    return f;
}

// The model keeps its sums in 64 bits while the rate, the preroll and the packets' ends allow,
// and in 128 bits beyond: on either side of those bounds, and across them, it agrees with the
// figures worked out in 128 bits.
TEST(BufferModelTest, FiguresAgreeWithExactArithmeticAtTheBoundsOfTheirWidth) {
    constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        std::int64_t rate;
        std::int64_t preroll;
        std::vector<realmedia::PacketHead> packets;
    };
    // The cases sit on both sides of 2^30 for the rate and of 2^40 for the ends, with timestamps
    // over the full 32-bit range. The largest product, a rate near 2^61 by a preroll of 2^40, is
    // about 2^101 and still fits the 128 bits of the reference.
    const Case cases[] = {
        {"small, with stalls",
         8000,
         500,
         {Packet(900, 100, 100), Packet(1000, 500, 600), Packet(1500, 1500, 1100)}},
        {"ends cross 2^40 bytes",
         8000,
         500,
         {Packet(kTiB - 300, 100, 0), Packet(kTiB - 200, 200, 10), Packet(kTiB, 100, 20),
          Packet(kTiB + 100, 60000, 30)}},
        {"ends far beyond 2^40 bytes",
         64000,
         1000,
         {Packet(std::uint64_t{1} << 50, 100, 0), Packet((std::uint64_t{1} << 50) + 100, 100, 5)}},
        {"timestamps from the least to the most",
         (std::int64_t{1} << 30) - 1,
         1,
         {Packet(100, 100, kLeast), Packet(200, 100, 0), Packet(300, 100, kMost)}},
        {"timestamps from the most to the least",
         (std::int64_t{1} << 30) - 1,
         (std::int64_t{1} << 31) - 1,
         {Packet(100, 100, kMost), Packet(200, 100, 0), Packet(300, 100, kLeast)}},
        {"the least wide rate",
         std::int64_t{1} << 30,
         0,
         {Packet(100, 100, kLeast), Packet(kTiB, 100, kMost), Packet(kTiB + 100, 100, 0)}},
        {"a rate of 2^40",
         std::int64_t{1} << 40,
         1000,
         {Packet(100, 100, kMost), Packet(200, 100, kLeast), Packet(300, 100, kMost)}},
        {"a preroll of 2^50",
         (std::int64_t{1} << 30) - 1,
         std::int64_t{1} << 50,
         {Packet(100, 100, 0), Packet(kTiB * 1024, 100, 1), Packet(kTiB * 2048, 100, 2)}},
        {"the most rate and preroll",
         std::numeric_limits<std::int64_t>::max() / 4,
         std::int64_t{1} << 40,
         {Packet(100, 100, kMost), Packet(kTiB * 4, 100, kLeast), Packet(kTiB * 5, 100, kMost)}},
        {"rate 0", 0, 2000, {Packet(0, 100, -50), Packet(100, 100, -100), Packet(200, 100, 30)}},
        {"preroll 0, zero timestamps",
         28800,
         0,
         {Packet(0, 12, 0), Packet(12, 65535, 0), Packet(65547, 12, 0)}},
        // Of a run of packets at one timestamp only the last counts for the maxima: runs that
        // step back, that end the file and that cross the width of the sums.
        {"runs at one timestamp",
         28800,
         1000,
         {Packet(0, 500, 40), Packet(500, 500, 40), Packet(1000, 300, 0), Packet(1300, 300, 0),
          Packet(1600, 900, 40), Packet(2500, 100, 40)}},
        {"a run at one timestamp across 2^40 bytes",
         8000,
         500,
         {Packet(kTiB - 300, 100, 10), Packet(kTiB - 200, 250, 10), Packet(kTiB + 50, 100, 10),
          Packet(kTiB + 150, 100, 20), Packet(kTiB + 250, 100, 20)}},
        {"late at every packet",
         1,
         1,
         {Packet(1000, 100, 0), Packet(2000, 100, 1), Packet(kTiB, 100, 2),
          Packet(kTiB + 100, 100, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames::BufferModel model(c.rate, c.preroll);
        for (const realmedia::PacketHead& head : c.packets) {
            model.Add(head);
        }
        const frames::BufferFigures got = model.Figures();
        const frames::BufferFigures want = ExactFigures(c.packets, c.rate, c.preroll);
        // Optionals compare equal when both are empty or both hold the same value, so the case
        // with rate 0 also checks which figures are missing.
        EXPECT_EQ(got.prerollNeededMs, want.prerollNeededMs);
        EXPECT_EQ(got.rateNeededBps, want.rateNeededBps);
        EXPECT_EQ(got.stalls, want.stalls);
        EXPECT_EQ(got.stallMs, want.stallMs);
        EXPECT_EQ(got.longestStallMs, want.longestStallMs);
        EXPECT_EQ(got.firstStallMs, want.firstStallMs);
        ASSERT_EQ(got.links.size(), want.links.size());
        for (std::size_t k = 0; k < got.links.size(); ++k) {
            EXPECT_EQ(got.links[k].prerollNeededMs, want.links[k].prerollNeededMs) << k;
        }
    }
}

} // namespace
