// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/WindowAccumulator.h"
#include "measure/StreamTable.h"
#include "realmedia/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using measure::Window;
using measure::WindowAccumulator;

// Feeds short packet sequences to a WindowAccumulator and compares the windows it closes, and the
// one left open, with written-out figures, then checks how a StreamTable finds its entries and
// orders them. Add hands back a window only when a packet closes one, so the last window has to be
// read through Open.
struct Packet {
    std::int32_t ms;
    std::uint64_t bytes;
};

// A window as the cases write it: start, bytes, packets.
struct Expected {
    std::int64_t startMs;
    std::uint64_t bytes;
    std::int64_t packets;
    // Lets EXPECT_EQ compare whole lists of windows, member by member and in order.
    bool operator==(const Expected&) const = default;
};

// Spells the windows out for the failure messages; an empty list gives an empty text.
std::string Text(const std::vector<Expected>& windows) {
    std::string text;
    for (const Expected& w : windows) {
        text += "[" + std::to_string(w.startMs) + ": " + std::to_string(w.bytes) + " bytes, " +
                std::to_string(w.packets) + "] ";
    }
    return text;
}

struct Case {
    const char* name;
    std::vector<Packet> packets;
    std::vector<Expected> closed; // in the order they were closed
    // The window still being filled after the last packet; Add never returned it, so it is not in
    // closed.
    Expected open;
};

TEST(WindowAccumulator, OneRuleForGapsStepsBackAndNegativeTimestamps) {
    // Windows of 1 s.
    const std::vector<Case> cases = {
        {"forward, the end of a window is the next one's",
         {{0, 10}, {999, 20}, {1000, 40}},
         {{0, 30, 2}},
         {1000, 40, 1}},
        {"a gap closes the window and skips the empty ones",
         {{100, 10}, {3500, 20}},
         {{0, 10, 1}},
         {3000, 20, 1}},
        {"a step back into the window before counts in the one being filled",
         {{900, 10}, {1100, 20}, {950, 40}, {1200, 80}},
         {{0, 10, 1}},
         {1000, 140, 3}},
        {"a step back further starts the timestamps over",
         {{0, 10}, {5000, 20}, {100, 40}, {1000, 80}},
         {{0, 10, 1}, {5000, 20, 1}, {0, 40, 1}},
         {1000, 80, 1}},
        {"negative timestamps count as 0",
         {{-1500, 10}, {-1, 20}, {0, 40}, {1000, 80}},
         {{0, 70, 3}},
         {1000, 80, 1}},
        {"a negative timestamp late in the file is a start-over",
         {{4000, 10}, {-7, 20}},
         {{4000, 10, 1}},
         {0, 20, 1}},
        {"the extremes of the timestamps",
         {{2147483647, 10}, {-2147483647 - 1, 20}},
         {{2147483000, 10, 1}},
         {0, 20, 1}},
    };
    for (const Case& c : cases) {
        WindowAccumulator windows(1000);
        std::vector<Expected> closed;
        for (const Packet& p : c.packets) {
            // Null means the packet closed nothing. With packets at 100 and 3500 ms, the second
            // returns the window starting at 0 and opens the one at 3000. The figures are copied
            // before the next Add, so nothing here relies on the pointer lasting longer.
            if (const Window* w = windows.Add(p.ms, p.bytes)) {
                closed.push_back({w->startMs, w->bytes, w->packets});
            }
        }
        EXPECT_EQ(closed, c.closed) << c.name << ": " << Text(closed);
        // Stops the whole test, later cases included, because the next line dereferences the
        // pointer.
        ASSERT_NE(windows.Open(), nullptr) << c.name;
        const Window& open = *windows.Open();
        EXPECT_EQ((Expected{open.startMs, open.bytes, open.packets}), c.open)
            << c.name << ": " << Text({{open.startMs, open.bytes, open.packets}});
    }
}

TEST(WindowAccumulator, KeepsTheLastTimestampAndTheRate) {
    WindowAccumulator windows(2000);
    EXPECT_EQ(windows.Open(), nullptr);
    windows.Add(300, 100);
    windows.Add(1700, 100);
    windows.Add(1200, 50); // late: the last timestamp stays the highest
    ASSERT_NE(windows.Open(), nullptr);
    EXPECT_EQ(windows.Open()->lastMs, 1700);
    // All three packets fall in the window from 0 to 2000 ms: 250 bytes are 2000 bits over 2
    // seconds, so 1000 bit/s.
    EXPECT_DOUBLE_EQ(windows.BitsPerSecond(*windows.Open()), 250 * 8 / 2.0);
    EXPECT_THROW(WindowAccumulator(0), realmedia::Error);
}

TEST(StreamTable, FindsEveryStreamNumberAndKeepsTheOrderAdded) {
    measure::StreamTable<int> table;
    EXPECT_EQ(table.Find(0), nullptr);
    table.Add(-1) = 1; // stream 65535
    table.Add(0) = 2;
    // As an unsigned 16-bit number this is stream 32768.
    table.Add(-32768) = 3;
    ++table.Add(0); // already there
    ASSERT_NE(table.Find(0), nullptr);
    EXPECT_EQ(*table.Find(0), 3);
    EXPECT_EQ(*table.Find(-1), 1);
    EXPECT_EQ(table.Find(1), nullptr);
    table.Add(256) = 4; // the first number past the table's own page
    EXPECT_EQ(*table.Find(256), 4);
    // Its neighbours 0 and 256 were added, but a number counts as found only once it was added
    // itself.
    EXPECT_EQ(table.Find(255), nullptr);
    EXPECT_EQ(table.Find(257), nullptr);
    EXPECT_EQ(table.Find(-2), nullptr); // in the page of 65535
    // Stream 0 went from 2 to 3 in its original second place; the repeated Add made no fifth
    // entry.
    EXPECT_EQ(table.States(), (std::vector<int>{1, 3, 3, 4}));
}

} // namespace
