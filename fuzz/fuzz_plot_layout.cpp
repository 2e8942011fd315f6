// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, measured for the bitrate picture as korvane-report --plot measures a file, then laid
// out at the smallest, the default and a wide size: whatever the file holds, everything drawn
// stays inside its part of the picture.
#include "fuzz/FuzzInput.h"
#include "plot/PlotGeometry.h"
#include "plot/PlotMeasure.h"
#include "realmedia/Error.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool holds) {
    if (!holds) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    for (const char* window : {"1", "2"}) {
        plot::PlotData measured;
        try {
            measured = plot::MeasurePlot(path, "input.rm", window, ".");
        } catch (const realmedia::Error&) {
            continue; // no picture, as for the command
        }
        CheckLayout(measured, plot::kMinWidth, plot::kMinHeight);
        CheckLayout(measured, 1200, 500);
        CheckLayout(measured, 4000, 600);
    }
    return 0;
}
