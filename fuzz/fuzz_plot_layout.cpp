// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, measured for the bitrate picture as korvane-report --plot measures a file, then laid
// out at the smallest, the default and a wide size: whatever the file holds, everything drawn
// stays inside its part of the picture. The inspector's picture too: every stream of the check's
// walk, a stretch of it zoomed into, with the damaged ranges and a finding's place marked. And the
// other views (--plot --view): the frames, the GOPs and the player's buffer, whole and zoomed,
// with the file's marks at the far ends of the time a file can give.
#include "fuzz/FuzzInput.h"
#include "integrity/Check.h"
#include "plot/PlotGeometry.h"
#include "plot/PlotMeasure.h"
#include "plot/PlotTimeline.h"
#include "plot/PlotViews.h"
#include "plot/ViewMeasure.h"
#include "realmedia/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>

namespace {

void Check(bool holds, int line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_plot_layout: the check at line %d does not hold\n", line);
        __builtin_trap();
    }
}

void CheckLayout(const plot::PlotData& data, int width, int height) {
    const plot::Geometry g = plot::Layout(data, width, height);
    const plot::Rect& p = g.plot;
    constexpr double kSlack = 1e-6;
    Check(p.left < p.right && p.top < p.bottom && p.bottom < g.height && p.right < g.width);
    Check(g.axisEndMs > 0 && g.axisTopBitrate > 0);
    const double columns = p.right - p.left;
    if (g.grouped) {
        Check(static_cast<double>(g.bars.size()) <= columns && g.meanLine.size() == g.bars.size());
    } else {
        Check(g.bars.size() == data.windows.size() && g.meanLine.empty());
    }
    for (const plot::Bar& bar : g.bars) {
        Check(p.left <= bar.left && bar.left < bar.right && bar.right <= p.right);
        Check(p.top - kSlack <= bar.top && bar.top <= p.bottom + kSlack);
    }
    for (const plot::Point& point : g.meanLine) {
        Check(p.top - kSlack <= point.y && point.y <= p.bottom + kSlack);
    }
    for (const plot::Level& level : g.levels) {
        Check(!level.onScale || (p.top - kSlack <= level.y && level.y <= p.bottom + kSlack));
    }
    for (const double x : g.keyframeX) {
        Check(p.left <= x && x <= p.right);
    }
    Check(!g.rateTicks.empty() && !g.timeTicks.empty());
    for (std::size_t i = 1; i < g.rateTicks.size(); ++i) {
        Check(g.rateTicks[i].position < g.rateTicks[i - 1].position);
    }
    for (std::size_t i = 1; i < g.timeTicks.size(); ++i) {
        Check(g.timeTicks[i - 1].position < g.timeTicks[i].position &&
              g.timeTicks[i].position <= p.right + kSlack);
    }
}

// A stretch of the picture shown closer: what is drawn stays inside the plot, a mark where it is.
void CheckZoomed(const plot::PlotData& data, double startMs, double endMs) {
    plot::PlotData zoomed = data;
    zoomed.viewStartMs = startMs;
    zoomed.viewEndMs = endMs;
    const plot::Geometry g = plot::Layout(zoomed, 1200, 500);
    const plot::Rect& p = g.plot;
    Check(g.axisStartMs < g.axisEndMs && g.bars.size() <= data.windows.size());
    for (const plot::Bar& bar : g.bars) {
        Check(p.left <= bar.left && bar.left <= bar.right && bar.right <= p.right);
    }
    for (const plot::Rect& damaged : g.damaged) {
        Check(p.left <= damaged.left && damaged.left <= damaged.right && damaged.right <= p.right);
    }
    for (const auto& x : {g.markX, g.announcedEndX}) {
        Check(!x || (p.left <= *x && *x <= p.right));
    }
    for (const plot::Point& point : g.otherLine) {
        Check(p.left - 1e-6 <= point.x && point.x <= p.right + 1e-6);
    }
}

// The inspector's pictures of the input: each stream the check's walk found.
void CheckTimeline(const realmedia::Input& input) {
    plot::Timeline timeline;
    plot::TimelineRecorder recorder(timeline);
    try {
        integrity::CheckFile(input, &recorder);
    } catch (const realmedia::Error&) {
        return;
    }
    std::set<std::int16_t> streams;
    for (const plot::TimelinePacket& packet : timeline.packets) {
        streams.insert(packet.stream);
    }
    for (const std::int16_t stream : streams) {
        plot::PlotData data;
        data.windowMs = 1000;
        data.stream = stream;
        plot::FillFromTimeline(timeline, {stream, std::nullopt, {}}, data);
        data.damagedMs = plot::DamagedTimes(timeline);
        data.announcedEndMs = 5000;
        data.markMs = plot::TimeAtOffset(timeline, timeline.packets.back().offset);
        data.otherWindows = data.windows;
        data.otherName = "other.rm";
        CheckLayout(data, 1200, 500);
        const double end = data.windows.empty() ? 1000 : data.windows.back().endMs;
        CheckZoomed(data, end / 3, end / 2);
        CheckZoomed(data, -5, end * 4);
    }
}

// A view laid out: what is drawn stays inside the plot, the ticks in order.
void CheckView(const plot::ViewData& data, int width, int height) {
    const plot::ViewGeometry g = plot::LayoutView(data, width, height);
    const plot::Rect& p = g.plot;
    constexpr double kSlack = 1e-6;
    Check(p.left < p.right && p.top < p.bottom && p.bottom < g.height && p.right < g.width);
    Check(g.axisStartMs < g.axisEndMs && g.axisTop > 0);
    for (const plot::ColumnBar& bar : g.bars) {
        Check(p.left <= bar.left && bar.left <= bar.right && bar.right <= p.right);
        Check(p.top - kSlack <= bar.highY && bar.highY <= bar.lowY + kSlack &&
              bar.lowY <= p.bottom + kSlack);
    }
    for (const auto& xs : {g.markX, g.stallX}) {
        for (const double x : xs) {
            Check(p.left <= x && x <= p.right);
        }
    }
    for (const plot::Point& point : g.line) {
        Check(p.left - kSlack <= point.x && point.x <= p.right + kSlack);
        Check(p.top - kSlack <= point.y && point.y <= p.bottom + kSlack);
    }
    for (const plot::Rect& damaged : g.damaged) {
        Check(p.left <= damaged.left && damaged.left <= damaged.right && damaged.right <= p.right);
    }
    Check(!g.announcedEndX || (p.left <= *g.announcedEndX && *g.announcedEndX <= p.right));
    for (std::size_t i = 1; i < g.timeTicks.size(); ++i) {
        Check(g.timeTicks[i - 1].position < g.timeTicks[i].position &&
              g.timeTicks[i].position <= p.right + kSlack);
    }
    for (std::size_t i = 1; i < g.valueTicks.size(); ++i) {
        Check(g.valueTicks[i].position < g.valueTicks[i - 1].position);
    }
}

// Each view as korvane-report --plot --view measures it, then laid out whole, zoomed, and with
// the file's marks (damaged stretches and an announced end) far from the stream's first frame.
void CheckViews(const realmedia::Input& input) {
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
    for (const plot::ViewKind kind :
         {plot::ViewKind::Frames, plot::ViewKind::Gops, plot::ViewKind::Buffer}) {
        plot::ViewData data;
        try {
            data = plot::MeasureView(input, "input.rm", kind, std::nullopt, std::nullopt, ".");
        } catch (const realmedia::Error&) {
            continue; // no picture, as for the command
        }
        CheckView(data, plot::kMinWidth, plot::kMinHeight);
        CheckView(data, 1200, 500);
        plot::ViewData zoomed = data;
        zoomed.viewStartMs = 100;
        zoomed.viewEndMs = 5000;
        CheckView(zoomed, 4000, 600);
        if (kind != plot::ViewKind::Buffer) {
            plot::AddFileMarks(data, {{kLow, kHigh}, {0, 40}, {kHigh, kLow}}, kHigh, kLow);
            CheckView(data, 1200, 500);
            plot::AddFileMarks(data, {{kLow, 0}}, 1, kHigh);
            CheckView(data, 1200, 500);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const realmedia::Input input = fuzz::InputOf(data, size);
    for (const char* window : {"1", "2"}) {
        plot::PlotData measured;
        try {
            measured = plot::MeasurePlot(input, "input.rm", window, ".");
        } catch (const realmedia::Error&) {
            continue; // no picture, as for the command
        }
        CheckLayout(measured, plot::kMinWidth, plot::kMinHeight);
        CheckLayout(measured, 1200, 500);
        CheckLayout(measured, 4000, 600);
    }
    CheckTimeline(input);
    CheckViews(input);
    return 0;
}
