// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotViews.h"
#include "plot/ViewMeasure.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using plot::Shade;
using plot::ValueBar;

// A GOP of an I frame and eleven P frames every 40 ms, over and over.
plot::ViewData Frames(int count) {
    plot::ViewData data;
    data.kind = plot::ViewKind::Frames;
    data.fileName = "clip.rm";
    data.what = "frames";
    for (int k = 0; k < count; ++k) {
        const bool key = k % 12 == 0;
        data.bars.push_back(
            {k * 40.0, k * 40.0 + 40, key ? 5000.0 : 500.0 + k % 7, key ? Shade::I : Shade::P});
        if (key) {
            data.marksMs.push_back(k * 40.0);
        }
    }
    return data;
}

TEST(PlotViews, WideBarsStandAloneAndNarrowOnesMergeIntoBandsThatKeepThePeaks) {
    // 20 frames in about 1100 columns: each its own bar, at its own height.
    const plot::ViewGeometry few = plot::LayoutView(Frames(20), 1200, 500);
    ASSERT_EQ(few.bars.size(), 20U);
    EXPECT_EQ(few.bars[0].lowShade, Shade::I);
    EXPECT_LT(few.bars[0].lowY, few.bars[1].lowY); // the I frame is the taller
    EXPECT_GT(few.bars[1].right - few.bars[1].left, 1.5);
    EXPECT_EQ(few.markX.size(), 2U);

    // 200,000 frames: at most a bar a column, and the columns that merge an I frame show it
    // as their band's top, above the P frames' solid part.
    const plot::ViewGeometry many = plot::LayoutView(Frames(200000), 1200, 500);
    const double columns = many.plot.right - many.plot.left;
    EXPECT_LE(static_cast<double>(many.bars.size()), columns);
    EXPECT_GT(static_cast<double>(many.bars.size()), columns - 2);
    for (const plot::ColumnBar& bar : many.bars) {
        ASSERT_LE(bar.right - bar.left, 1.0);
        EXPECT_EQ(bar.highShade, Shade::I);
        EXPECT_EQ(bar.lowShade, Shade::P);
        EXPECT_LT(bar.highY, bar.lowY);
    }
    EXPECT_LE(static_cast<double>(many.markX.size()), columns + 1);
    EXPECT_FALSE(many.timeTicks.empty());
    EXPECT_FALSE(many.valueTicks.empty());
}

TEST(PlotViews, AStretchOfTimeShowsOnlyItsBarsAndMarksOnItsOwnScale) {
    // 10,000 frames (400 s) merge into bands; 4 s of them stand as bars again.
    plot::ViewData data = Frames(10000);
    data.viewStartMs = 100000;
    data.viewEndMs = 104000;
    data.damagedMs = {{99000, 100500}, {200000, 201000}};
    data.announcedEndMs = 103000;
    const plot::ViewGeometry g = plot::LayoutView(data, 1200, 500);
    ASSERT_EQ(g.damaged.size(), 1u) << "the damage of the stretch, cut at its left edge";
    EXPECT_EQ(g.damaged[0].left, g.plot.left);
    ASSERT_TRUE(g.announcedEndX.has_value());
    EXPECT_NEAR(*g.announcedEndX, g.plot.left + 0.75 * (g.plot.right - g.plot.left), 1);
    EXPECT_EQ(g.axisStartMs, 100000);
    EXPECT_EQ(g.axisEndMs, 104000);
    ASSERT_EQ(g.bars.size(), 100u);
    for (const plot::ColumnBar& bar : g.bars) {
        EXPECT_GE(bar.left, g.plot.left);
        EXPECT_LE(bar.right, g.plot.right);
        EXPECT_EQ(bar.lowY, bar.highY) << "no band: each frame a bar of its own";
    }
    EXPECT_EQ(g.markX.size(), 8u) << "the GOP starts of the stretch only, every 480 ms";
    ASSERT_FALSE(g.timeTicks.empty());
    EXPECT_EQ(g.timeTicks.front().label, "00:01:40");
    EXPECT_GE(g.timeTicks.front().position, g.plot.left);
    EXPECT_LE(g.timeTicks.back().position, g.plot.right + 1e-6);
}

TEST(PlotViews, TheBufferLineKeepsEachColumnsLowestAndHighestAndTheStalls) {
    plot::ViewData data;
    data.kind = plot::ViewKind::Buffer;
    for (int k = 0; k < 100000; ++k) {
        data.line.push_back({k * 1.0, k % 2 == 0 ? 0.0 : 1000.0});
    }
    data.stallsMs = {0, 0.5, 50000};
    data.note = "needs 1 s";
    const plot::ViewGeometry g = plot::LayoutView(data, 800, 400);
    EXPECT_LE(g.line.size(), 2 * static_cast<std::size_t>(g.plot.right - g.plot.left + 1));
    double lowest = 0;
    double highest = 1e9;
    for (const plot::Point& p : g.line) {
        lowest = std::max(lowest, p.y);
        highest = std::min(highest, p.y);
    }
    EXPECT_DOUBLE_EQ(lowest, g.plot.bottom); // 0 bytes ahead
    EXPECT_LT(highest, g.plot.bottom - 100);
    EXPECT_EQ(g.stallX.size(), 2U); // the first two share a column
    EXPECT_EQ(g.note, "needs 1 s");

    const plot::ViewGeometry empty = plot::LayoutView(plot::ViewData{}, 300, 200);
    EXPECT_EQ(empty.width, plot::kMinWidth);
    EXPECT_TRUE(empty.bars.empty());
}

// A timestamp of 2^31 or more as the file stores it reads as negative: the time from it to a
// positive one is more than a 32-bit number, on the frames' and the GOPs' pictures and on the
// file's marks (a damaged stretch past the picture's time ends at its edge).
TEST(PlotViews, TimesFarApartAreMeasuredInFull) {
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min() + 66;
    frames::StreamFrames s;
    s.stream = 1;
    s.firstMs = kLow;
    s.lastMs = 1000;
    s.fps = 25;
    for (const std::int32_t ms : {kLow, 1000}) {
        frames::Frame frame;
        frame.timestampMs = ms;
        frame.bytes = 10;
        s.frames.push_back(frame);
        frames::Gop gop;
        gop.startMs = ms;
        gop.ms = 40;
        s.gopList.push_back(gop);
    }
    const double apart = 1000.0 - kLow;
    const plot::ViewData framesView = plot::StreamView(s, plot::ViewKind::Frames, "clip.rm", ".");
    ASSERT_EQ(framesView.bars.size(), 2U);
    EXPECT_EQ(framesView.bars[1].startMs, apart);
    EXPECT_EQ(framesView.marksMs, (std::vector<double>{0, apart}));
    const plot::ViewData gops = plot::StreamView(s, plot::ViewKind::Gops, "clip.rm", ".");
    ASSERT_EQ(gops.bars.size(), 2U);
    EXPECT_EQ(gops.bars[1].startMs, apart);
    const plot::ViewGeometry g = plot::LayoutView(gops, 1200, 500);
    EXPECT_EQ(g.axisEndMs, apart + 40); // the last GOP's end

    plot::ViewData marked = framesView;
    plot::AddFileMarks(marked, {{kLow, 0}, {0, 1000}}, 5000, 1000);
    ASSERT_EQ(marked.damagedMs.size(), 2U);
    EXPECT_EQ(marked.damagedMs[0].beginMs, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(marked.damagedMs[0].endMs, -1000);
    EXPECT_EQ(marked.damagedMs[1].endMs, 0);
    EXPECT_EQ(marked.announcedEndMs, 4000);
}

} // namespace
