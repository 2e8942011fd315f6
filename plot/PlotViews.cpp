// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotViews.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace plot {

namespace {

// Turns frames, GOPs or buffer fill into pixel coordinates, without painting anything. The order
// of the steps matters: the legend comes first because its rows decide where the plot begins, then
// the time range, then the value range of what is in view. Those fix the two mappings from time to
// x and value to y, which ticks, bars, marks, line and stalls all go through. Y grows downward, so
// a larger value has a smaller y. Dense data is reduced per pixel column in a way that keeps the
// extremes.
constexpr double kMargin = 16;
constexpr double kLeftAxis = 72;
constexpr double kBottomAxis = 40;
constexpr double kTitleHeight = 28;
constexpr double kLegendRow = 22;
constexpr double kValueTickSpacing = 48;

// The decimals come from the step, not the value, so all labels of an axis have the same number. A
// step of 0.5 gives one decimal, 0.25 gives two, and three is the limit.
std::string Number(double value, double step, const std::string& separator) {
    int decimals = 0;
    while (decimals < 3 && std::abs(step * std::pow(10.0, decimals) -
                                    std::round(step * std::pow(10.0, decimals))) > 1e-6) {
        ++decimals;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    if (const auto dot = out.find('.'); dot != std::string::npos) {
        out.replace(dot, 1, separator);
    }
    return out;
}

// The more telling of two shades: an I frame before a P frame before a B frame.
int Rank(Shade shade) {
    switch (shade) {
    case Shade::I:
        return 4;
    case Shade::P:
        return 3;
    case Shade::B:
        return 2;
    case Shade::Unknown:
        return 1;
    case Shade::Gop:
        break;
    }
    return 0;
}

} // namespace

ViewGeometry LayoutView(const ViewData& data, int width, int height, const TextWidth& textWidth) {
    ViewGeometry g;
    // The size may differ from the one asked for, and everything below is laid out for the clamped
    // one.
    g.width = std::clamp(width, kMinWidth, kMaxSide);
    g.height = std::clamp(height, kMinHeight, kMaxSide);
    g.title = data.fileName + ": " + data.what;
    g.valueLabel = data.valueLabel;

    // The legend, in rows under the title.
    std::vector<std::pair<ViewLegend, std::string>> entries;
    switch (data.kind) {
    case ViewKind::Frames:
        entries = {{ViewLegend::I, "I frame"},
                   {ViewLegend::P, "P frame"},
                   {ViewLegend::B, "B frame"},
                   {ViewLegend::Unknown, "type not read"},
                   {ViewLegend::Band, "several frames a column: lowest to highest"},
                   {ViewLegend::GopStart, "GOP start"}};
        break;
    case ViewKind::Gops:
        entries = {{ViewLegend::Gop, "GOP bitrate"},
                   {ViewLegend::GopBand, "several GOPs a column: lowest to highest"}};
        break;
    case ViewKind::Buffer:
        entries = {{ViewLegend::Fill, "bytes arrived ahead of playback"},
                   {ViewLegend::Stall, "stall"}};
        break;
    }
    // These two entries depend on the data and not on the stretch in view, so a closer look does
    // not change the legend rows or the plot's height.
    if (!data.damagedMs.empty()) {
        entries.emplace_back(ViewLegend::Damaged, "damaged");
    }
    if (data.announcedEndMs > 0) {
        entries.emplace_back(ViewLegend::AnnouncedEnd, "announced end");
    }
    double x = kLeftAxis;
    double y = kMargin + kTitleHeight;
    for (const auto& [kind, text] : entries) {
        const double w = kLegendSwatch + 6 + textWidth(text) + 18;
        // The second test keeps an entry wider than a whole row at the start of its row, instead
        // of leaving an empty row above it.
        if (x + w > g.width - kMargin && x > kLeftAxis) {
            x = kLeftAxis;
            y += kLegendRow;
        }
        g.legend.push_back({kind, text, x, y});
        x += w;
    }
    // Starts below the last legend row: with a single row y is 16 + 28 = 44, so the plot's top is
    // 44 + 22 + 8 = 74.
    g.plot = {kLeftAxis, y + kLegendRow + 8, g.width - kMargin, g.height - kBottomAxis};
    if (!data.note.empty()) {
        g.note = data.note;
        g.noteX = g.plot.left + 8;
        g.noteY = g.plot.top + 16;
    }
    const double plotWidth = g.plot.right - g.plot.left;
    const double plotHeight = g.plot.bottom - g.plot.top;

    double endMs = 0;
    for (const ValueBar& bar : data.bars) {
        endMs = std::max(endMs, bar.endMs);
    }
    for (const Point& p : data.line) {
        endMs = std::max(endMs, p.x);
    }
    for (const double ms : data.stallsMs) {
        endMs = std::max(endMs, ms);
    }
    // Without any data the axis still covers one second, since the time mapping divides by the
    // span.
    g.axisEndMs = endMs > 0 ? endMs : 1000;
    // A closer look shows the stretch asked for, and the values scale to what it shows.
    if (data.viewEndMs > data.viewStartMs) {
        g.axisStartMs = std::max(0.0, data.viewStartMs);
        // At least 1 ms long, so that the span stays positive even when the requested end lies
        // before zero.
        g.axisEndMs = std::max(data.viewEndMs, g.axisStartMs + 1);
    }
    // Both ends count as inside, so a point exactly on the edge of the view is kept.
    const auto inView = [&g](double from, double to) {
        return to >= g.axisStartMs && from <= g.axisEndMs;
    };
    double top = 0;
    for (const ValueBar& bar : data.bars) {
        if (inView(bar.startMs, bar.endMs)) {
            top = std::max(top, bar.value);
        }
    }
    for (const Point& p : data.line) {
        if (inView(p.x, p.x)) {
            top = std::max(top, p.y);
        }
    }
    // Leaves 5% of headroom over the highest value and aims at a tick about every 48 pixels.
    // Taking at least 1 as the top keeps the step above zero when all values are 0.
    const double step =
        NiceStep(std::max(top, 1.0) * 1.05 / std::max(1.0, plotHeight / kValueTickSpacing));
    // Rounded up to a whole step, so the topmost tick sits on the plot's upper edge. For a top of
    // 1000 and a step of 200, 1050 / 200 = 5.25 becomes 6 steps, or 1200.
    g.axisTop = step * std::ceil(std::max(top, 1.0) * 1.05 / step);
    const double spanMs = g.axisEndMs - g.axisStartMs;
    const auto xOf = [&](double ms) {
        return g.plot.left + (ms - g.axisStartMs) / spanMs * plotWidth;
    };
    const auto yOf = [&](double value) { return g.plot.bottom - value / g.axisTop * plotHeight; };

    // The small tolerance keeps the top tick when repeated adding overshoots slightly.
    for (double v = 0; v <= g.axisTop + 1e-9; v += step) {
        g.valueTicks.push_back(
            {yOf(v), Number(v / data.valueScale, step / data.valueScale, data.decimalSeparator)});
    }
    const double stepSeconds = TimeStepSeconds(spanMs, plotWidth);
    // The first multiple of the step inside the view: a start of 12.5 s with a step of 5 s gives
    // 15 s. The tolerance keeps a start that already lies on a tick from moving to the next one.
    const double firstTick = std::ceil(g.axisStartMs / 1000 / stepSeconds - 1e-9) * stepSeconds;
    for (double s = firstTick; s * 1000 <= g.axisEndMs + 1e-6; s += stepSeconds) {
        g.timeTicks.push_back({xOf(s * 1000), ClockLabel(static_cast<std::int64_t>(s))});
    }

    // Bars: each to the pixel columns its middle falls in; a column of several is a band.
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(plotWidth)));
    struct Merge {
        bool used = false;
        bool merged = false;
        double low = 0;
        double high = 0;
        Shade lowShade = Shade::Gop;
        Shade highShade = Shade::Gop;
    };
    std::vector<Merge> merged(columns);
    for (const ValueBar& bar : data.bars) {
        // Bars that merely touch an edge of the view pass inView, so they are dropped here.
        if (!inView(bar.startMs, bar.endMs) || bar.endMs <= g.axisStartMs ||
            bar.startMs >= g.axisEndMs) {
            continue;
        }
        const double left = std::max(xOf(bar.startMs), g.plot.left);
        const double right = std::min(xOf(std::max(bar.endMs, bar.startMs)), g.plot.right);
        // Bars of 1.5 pixels or more are placed directly; narrower ones are gathered by column in
        // merged and added after the loop.
        if (right - left >= 1.5) {
            // A gap of a pixel between wide bars, so that neighbours of one height stay apart.
            const double shown = right - left >= 4 ? right - 1 : right;
            ColumnBar column{left, shown, yOf(bar.value), yOf(bar.value), bar.shade, bar.shade};
            g.bars.push_back(column);
            continue;
        }
        const double middle = (left + right) / 2 - g.plot.left;
        // The clamp puts a middle on the plot's right edge into the last column, as its index
        // would otherwise be one past the end.
        const auto k = static_cast<std::size_t>(
            std::clamp(std::floor(middle), 0.0, static_cast<double>(columns - 1)));
        Merge& c = merged[k];
        if (!c.used) {
            // The first bar sets both extremes, so a column with one bar gets equal lowY and highY
            // and shows no band.
            c = {true, false, bar.value, bar.value, bar.shade, bar.shade};
            continue;
        }
        c.merged = true;
        if (bar.value < c.low || (bar.value == c.low && Rank(bar.shade) > Rank(c.lowShade))) {
            c.low = bar.value;
            c.lowShade = bar.shade;
        }
        if (bar.value > c.high || (bar.value == c.high && Rank(bar.shade) > Rank(c.highShade))) {
            c.high = bar.value;
            c.highShade = bar.shade;
        }
    }
    for (std::size_t k = 0; k < columns; ++k) {
        const Merge& c = merged[k];
        if (!c.used) {
            continue;
        }
        const double left = g.plot.left + static_cast<double>(k);
        // Merged columns follow all the wide bars, so g.bars as a whole is not sorted by time.
        g.bars.push_back({left, left + 1, yOf(c.low), yOf(c.high), c.lowShade, c.highShade});
    }

    // The damaged stretches, at least a pixel wide, and the announced end, where they show.
    for (const TimeSpan& span : data.damagedMs) {
        const double left = std::max(xOf(span.beginMs), g.plot.left);
        const double right = std::min(std::max(xOf(span.endMs), left + 1), g.plot.right);
        if (left < g.plot.right && right > g.plot.left) {
            g.damaged.push_back({left, g.plot.top, right, g.plot.bottom});
        }
    }
    if (data.announcedEndMs > 0 && inView(data.announcedEndMs, data.announcedEndMs)) {
        // Half a pixel in puts the line on the middle of a column, and the minimum keeps it in the
        // last column when the end falls on the right edge.
        g.announcedEndX = std::min(std::floor(xOf(data.announcedEndMs)), g.plot.right - 1) + 0.5;
    }

    // GOP starts, one mark a pixel column.
    double lastMark = -1;
    for (const double ms : data.marksMs) {
        if (!inView(ms, ms)) {
            continue;
        }
        // On a pixel column's middle, and inside the plot at its edges.
        const double mx = std::clamp(std::floor(xOf(ms)) + 0.5, g.plot.left, g.plot.right);
        if (mx != lastMark) {
            g.markX.push_back(mx);
            lastMark = mx;
        }
    }
    // The fill line, at most two points a pixel column (its lowest and highest there).
    double column = -1;
    Point low;
    Point high;
    const auto flush = [&] {
        if (column < 0) {
            return;
        }
        // The two extremes go out from left to right, so the line does not double back within a
        // column. A column with a single point adds it once.
        if (low.x <= high.x) {
            g.line.push_back(low);
            if (high.x != low.x || high.y != low.y) {
                g.line.push_back(high);
            }
        } else {
            g.line.push_back(high);
            g.line.push_back(low);
        }
    };
    for (const Point& p : data.line) {
        if (!inView(p.x, p.x)) {
            continue;
        }
        const Point q{xOf(p.x), yOf(p.y)};
        const double c = std::floor(q.x);
        if (c != column) {
            flush();
            column = c;
            low = q;
            high = q;
            continue;
        }
        // The larger y is the lower value, as y grows downward.
        if (q.y > low.y) {
            low = q;
        }
        if (q.y < high.y) {
            high = q;
        }
    }
    // A column is written only when the next one begins, so the last needs this call. Without
    // points in view it does nothing.
    flush();
    double lastStall = -1;
    for (const double ms : data.stallsMs) {
        if (!inView(ms, ms)) {
            continue;
        }
        // Placed and thinned out like the GOP starts, by comparing with the previous stall only.
        const double sx = std::clamp(std::floor(xOf(ms)) + 0.5, g.plot.left, g.plot.right);
        if (sx != lastStall) {
            g.stallX.push_back(sx);
            lastStall = sx;
        }
    }
    return g;
}

} // namespace plot
