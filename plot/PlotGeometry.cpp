// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotGeometry.h"

#include "realmedia/Checked.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <system_error>

namespace plot {

namespace {

// The frame around the plot area, in pixels: the title and the legend above, the bitrate
// labels to the left, the keyframe strip, the clock labels and the axis name below.
constexpr double kTitleHeight = 34;
constexpr double kLegendRowHeight = 20;
constexpr double kLegendTopGap = 4;
constexpr double kAboveAxes = 10;
constexpr double kLeftMargin = 78;
constexpr double kRightMargin = 28;
constexpr double kBelowAxes = 58;
constexpr double kKeyframeGap = 3;
constexpr double kKeyframeHeight = 7;

// Clock labels need about 60 pixels; ticks closer than this would crowd them.
constexpr double kMinTimeTickSpacing = 96;
// Bitrate ticks about this far apart.
constexpr double kRateTickSpacing = 48;
// A declared level more than this many times the highest window is named, not drawn.
constexpr double kOffScaleFactor = 3;
constexpr double kHeadroom = 1.05;

// value with the given number of decimals, whatever the C locale is, and the separator given.
std::string Fixed(double value, int decimals, std::string_view separator) {
    char text[64];
    const auto [end, error] =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals);
    std::string fixed(std::begin(text), error == std::errc() ? end : std::begin(text));
    if (const std::size_t point = fixed.find('.'); point != std::string::npos) {
        fixed.replace(point, 1, separator);
    }
    return fixed;
}

std::string ValueText(std::int32_t bitsPerSecond, std::string_view separator) {
    const double kbit = bitsPerSecond / 1000.0;
    const int decimals = kbit >= 100 || kbit == 0 ? 0 : kbit >= 10 ? 1 : 2;
    return Fixed(kbit, decimals, separator) + " kbit/s";
}

double YOf(const Geometry& g, double bitrate) {
    return g.plot.bottom - bitrate / g.axisTopBitrate * (g.plot.bottom - g.plot.top);
}

double XOf(const Geometry& g, double ms) {
    return g.plot.left +
           (ms - g.axisStartMs) / (g.axisEndMs - g.axisStartMs) * (g.plot.right - g.plot.left);
}

// Whether a window ending at endMs shows in the stretch of time the axis spans.
bool Visible(const Geometry& g, double endMs, double windowMs) {
    return endMs > g.axisStartMs && endMs - windowMs < g.axisEndMs;
}

std::string LevelText(const Level& level, std::string_view separator) {
    const std::string off = level.onScale ? "" : " (off scale)";
    switch (level.kind) {
    case LevelKind::AnnouncedAverage:
        return "Announced average " + ValueText(level.bitrate, separator) + off;
    case LevelKind::AnnouncedMaximum:
        return "Announced maximum " + ValueText(level.bitrate, separator) + off;
    case LevelKind::MeasuredAverage:
        break;
    }
    return "Measured average " + ValueText(level.bitrate, separator) + off;
}

LegendKind LegendOf(LevelKind kind) {
    switch (kind) {
    case LevelKind::AnnouncedAverage:
        return LegendKind::AnnouncedAverage;
    case LevelKind::AnnouncedMaximum:
        return LegendKind::AnnouncedMaximum;
    case LevelKind::MeasuredAverage:
        break;
    }
    return LegendKind::MeasuredAverage;
}

// The announced and measured levels; returns the highest bitrate the axis has to reach: the
// highest window shown, of either file.
double PlaceLevels(const PlotData& data, Geometry& g) {
    const bool hasWindows = !data.windows.empty();
    std::int32_t peak = 0;
    for (const auto* windows : {&data.windows, &data.otherWindows}) {
        for (const WindowBitrate& w : *windows) {
            if (Visible(g, w.endMs, data.windowMs)) {
                peak = std::max(peak, w.bitrate);
            }
        }
    }
    std::vector<Level> levels;
    if (data.announcedAvg > 0) {
        levels.push_back({LevelKind::AnnouncedAverage, data.announcedAvg});
    }
    if (data.announcedMax > 0) {
        levels.push_back({LevelKind::AnnouncedMaximum, data.announcedMax});
    }
    if (hasWindows) {
        levels.push_back({LevelKind::MeasuredAverage, data.measuredAvg});
    }
    // Measured from the windows, or from the declared levels when no window has a bitrate.
    double base = std::max(peak, hasWindows ? data.measuredAvg : 0);
    if (base <= 0) {
        for (const Level& level : levels) {
            base = std::max(base, static_cast<double>(level.bitrate));
        }
    }
    double top = base;
    for (Level& level : levels) {
        level.onScale = level.bitrate <= kOffScaleFactor * base;
        if (level.onScale) {
            top = std::max(top, static_cast<double>(level.bitrate));
        }
    }
    g.levels = std::move(levels);
    return top;
}

// The legend entries in rows from the plot's left edge; returns the top of the row after them.
double PlaceLegend(const PlotData& data, const TextWidth& textWidth, Geometry& g) {
    if (!data.windows.empty()) {
        // The bars are the measurement's windows of the clock, whose highest is the JSON's
        // peak_payload_bitrate; named so that nobody takes it for the analysis's Max Bitrate.
        std::int32_t peak = 0;
        for (const WindowBitrate& w : data.windows) {
            peak = std::max(peak, w.bitrate);
        }
        const std::string bars =
            g.grouped ? "Highest payload window per column" : "Payload per clock window";
        g.legend.push_back(
            {LegendKind::Bars, bars + ", peak " + ValueText(peak, data.decimalSeparator)});
        if (g.grouped) {
            g.legend.push_back({LegendKind::ColumnMean, "Column mean"});
        }
    }
    for (const Level& level : g.levels) {
        g.legend.push_back({LegendOf(level.kind), LevelText(level, data.decimalSeparator)});
    }
    if (!data.keyframesMs.empty()) {
        g.legend.push_back({LegendKind::Keyframes, "Keyframes"});
    }
    if (!data.otherWindows.empty()) {
        g.legend.push_back({LegendKind::Other, data.otherName});
    }
    if (!data.damagedMs.empty()) {
        g.legend.push_back({LegendKind::Damaged, "Damaged"});
    }
    if (data.announcedEndMs > 0) {
        g.legend.push_back({LegendKind::AnnouncedEnd, "Announced end"});
    }
    double x = g.plot.left;
    double y = kTitleHeight + kLegendTopGap;
    for (LegendEntry& entry : g.legend) {
        const double entryWidth = kLegendSwatch + 6 + textWidth(entry.text) + 16;
        if (x > g.plot.left && x + entryWidth > g.plot.right) {
            x = g.plot.left;
            y += kLegendRowHeight;
        }
        entry.x = x;
        entry.y = y;
        x += entryWidth;
    }
    return y + kLegendRowHeight;
}

// Round ticks in kbit/s from 0 to just above top, about kRateTickSpacing apart.
void PlaceBitrateAxis(double top, std::string_view separator, Geometry& g) {
    if (top <= 0) {
        top = 1000;
    }
    const double plotHeight = g.plot.bottom - g.plot.top;
    const double targetTicks = std::max(2.0, std::floor(plotHeight / kRateTickSpacing));
    const double stepKbit = NiceStep(top * kHeadroom / 1000 / targetTicks);
    const double ticks = std::ceil(top * kHeadroom / 1000 / stepKbit - 1e-9);
    g.axisTopBitrate = ticks * stepKbit * 1000;
    for (double k = 0; k <= ticks; ++k) {
        g.rateTicks.push_back(
            {YOf(g, k * stepKbit * 1000), KbitLabel(k * stepKbit * 1000, stepKbit, separator)});
    }
    for (Level& level : g.levels) {
        level.y = level.onScale ? YOf(g, level.bitrate) : 0;
    }
}

// Clock ticks at a round step that leaves room for the labels.
void PlaceTimeAxis(Geometry& g) {
    const double stepSeconds =
        TimeStepSeconds(g.axisEndMs - g.axisStartMs, g.plot.right - g.plot.left);
    const double first = std::ceil(g.axisStartMs / 1000 / stepSeconds - 1e-9) * stepSeconds;
    for (double s = first; s * 1000 <= g.axisEndMs + 1e-6; s += stepSeconds) {
        g.timeTicks.push_back({XOf(g, s * 1000), ClockLabel(static_cast<std::int64_t>(s))});
    }
}

// Each pixel column shows the highest of the windows whose middles fall in it as a bar, and
// their mean as a point of the mean line: a single peak always keeps its bar.
void PlaceGroupedBars(const PlotData& data, Geometry& g) {
    const double columns = g.plot.right - g.plot.left;
    const auto columnCount = realmedia::TruncateToInteger<std::size_t>(columns, "plot width");
    std::vector<std::int32_t> highest(columnCount, 0);
    std::vector<double> sum(columnCount, 0);
    std::vector<std::int32_t> count(columnCount, 0);
    const double span = g.axisEndMs - g.axisStartMs;
    for (const WindowBitrate& w : data.windows) {
        const double middle = w.endMs - data.windowMs / 2.0;
        if (middle < g.axisStartMs || middle > g.axisEndMs) {
            continue;
        }
        const auto column = realmedia::TruncateToInteger<std::size_t>(
            std::clamp(std::floor((middle - g.axisStartMs) / span * columns), 0.0, columns - 1),
            "plot column");
        highest[column] = count[column] == 0 ? w.bitrate : std::max(highest[column], w.bitrate);
        sum[column] += w.bitrate;
        ++count[column];
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (count[c] > 0) {
            const double left = g.plot.left + static_cast<double>(c);
            g.bars.push_back({left, left + 1, YOf(g, highest[c])});
            g.meanLine.push_back({left + 0.5, YOf(g, sum[c] / count[c])});
        }
    }
}

// One bar per window over its stretch of the time axis, on whole pixels, with a gap between
// bars wide enough to have one.
void PlaceWindowBars(const PlotData& data, Geometry& g) {
    for (const WindowBitrate& w : data.windows) {
        if (!Visible(g, w.endMs, data.windowMs)) {
            continue;
        }
        double left = std::round(XOf(g, w.endMs - data.windowMs));
        const double right = std::round(XOf(g, w.endMs));
        const double barWidth = right - left;
        if (barWidth >= 4) {
            left += std::max(1.0, std::floor(barWidth * 0.15));
        }
        g.bars.push_back(
            {std::max(left, g.plot.left), std::min(right, g.plot.right), YOf(g, w.bitrate)});
    }
}

// One tick per pixel column that holds a keyframe, in the strip under the time axis.
void PlaceKeyframes(const PlotData& data, Geometry& g) {
    g.keyframeTop = g.plot.bottom + kKeyframeGap;
    g.keyframeBottom = g.keyframeTop + kKeyframeHeight;
    for (const std::int32_t k : data.keyframesMs) {
        if (k >= g.axisStartMs && k <= g.axisEndMs) {
            g.keyframeX.push_back(std::min(std::floor(XOf(g, k)), g.plot.right - 1) + 0.5);
        }
    }
    std::sort(g.keyframeX.begin(), g.keyframeX.end());
    g.keyframeX.erase(std::unique(g.keyframeX.begin(), g.keyframeX.end()), g.keyframeX.end());
}

// The damaged stretches, the announced end and the picked-out place, where they fall in the plot.
void PlaceMarks(const PlotData& data, Geometry& g) {
    for (const TimeSpan& span : data.damagedMs) {
        const double left = std::max(XOf(g, span.beginMs), g.plot.left);
        // At least a pixel wide: a damaged stretch shorter than a pixel's time still shows.
        const double right = std::min(std::max(XOf(g, span.endMs), left + 1), g.plot.right);
        if (left < g.plot.right && right > g.plot.left) {
            g.damaged.push_back({left, g.plot.top, right, g.plot.bottom});
        }
    }
    const auto inside = [&g](double ms) -> std::optional<double> {
        if (ms < g.axisStartMs || ms > g.axisEndMs) {
            return std::nullopt;
        }
        return std::min(std::floor(XOf(g, ms)), g.plot.right - 1) + 0.5;
    };
    if (data.announcedEndMs > 0) {
        g.announcedEndX = inside(data.announcedEndMs);
    }
    if (data.markMs) {
        g.markX = inside(*data.markMs);
    }
}

// The second file's windows as steps over their stretches of time; when the windows are
// narrower than a pixel, the highest of each pixel column, as the bars show the first file.
void PlaceOtherLine(const PlotData& data, Geometry& g) {
    if (g.grouped) {
        const double columns = g.plot.right - g.plot.left;
        const auto columnCount = realmedia::TruncateToInteger<std::size_t>(columns, "plot width");
        std::vector<std::optional<std::int32_t>> highest(columnCount);
        for (const WindowBitrate& w : data.otherWindows) {
            const double middle = w.endMs - data.windowMs / 2.0;
            if (middle < g.axisStartMs || middle > g.axisEndMs) {
                continue;
            }
            const auto column = static_cast<std::size_t>(std::clamp(
                std::floor((middle - g.axisStartMs) / (g.axisEndMs - g.axisStartMs) * columns), 0.0,
                columns - 1));
            highest[column] = std::max(highest[column].value_or(0), w.bitrate);
        }
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (highest[c]) {
                g.otherLine.push_back(
                    {g.plot.left + static_cast<double>(c) + 0.5, YOf(g, *highest[c])});
            }
        }
        return;
    }
    for (const WindowBitrate& w : data.otherWindows) {
        if (Visible(g, w.endMs, data.windowMs)) {
            const double y = YOf(g, w.bitrate);
            g.otherLine.push_back({std::max(XOf(g, w.endMs - data.windowMs), g.plot.left), y});
            g.otherLine.push_back({std::min(XOf(g, w.endMs), g.plot.right), y});
        }
    }
}

} // namespace

double NiceStep(double raw) {
    if (raw <= 0) {
        return 1;
    }
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= raw * (1 - 1e-9)) {
            return factor * power;
        }
    }
    return 10 * power;
}

double TimeStepSeconds(double spanMs, double plotWidth) {
    static constexpr std::array<double, 22> kSteps = {
        1,    2,    5,    10,    15,    30,    60,    120,    300,    600,    900,
        1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 432000, 864000, 1728000};
    for (const double step : kSteps) {
        if (step * 1000 / spanMs * plotWidth >= kMinTimeTickSpacing) {
            return step;
        }
    }
    return kSteps.back() * std::ceil(spanMs / 1000 / kSteps.back());
}

double TimeAtX(const Geometry& g, double x) {
    return g.axisStartMs +
           (x - g.plot.left) / (g.plot.right - g.plot.left) * (g.axisEndMs - g.axisStartMs);
}

double XAtTime(const Geometry& g, double ms) {
    return XOf(g, ms);
}

double EstimatedTextWidth(const std::string& text) {
    return 7.2 * static_cast<double>(text.size());
}

std::string ClockLabel(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string KbitLabel(double bitsPerSecond, double stepKbit, std::string_view decimalSeparator) {
    int decimals = 0;
    while (decimals < 3 && std::abs(stepKbit * std::pow(10.0, decimals) -
                                    std::round(stepKbit * std::pow(10.0, decimals))) > 1e-6) {
        ++decimals;
    }
    return Fixed(bitsPerSecond / 1000, decimals, decimalSeparator);
}

Geometry Layout(const PlotData& data, int width, int height, const TextWidth& textWidth) {
    Geometry g;
    g.width = std::clamp(width, kMinWidth, kMaxSide);
    g.height = std::clamp(height, kMinHeight, kMaxSide);
    const std::string kind = data.streamKind.empty() ? "" : data.streamKind + " ";
    g.title = data.fileName + " \u2014 " + kind + "bitrate, stream " + std::to_string(data.stream) +
              ", window " + std::to_string(data.windowMs / 1000) + " s";
    g.titleNameLength = data.fileName.size();
    g.emptyText = data.emptyText.empty() ? "No window listed" : data.emptyText;

    // The time axis ends with the last window; without one it spans the keyframes, if any.
    g.axisEndMs = 0;
    for (const WindowBitrate& w : data.windows) {
        g.axisEndMs = std::max(g.axisEndMs, static_cast<double>(w.endMs));
    }
    if (g.axisEndMs <= 0) {
        g.axisEndMs = std::max(data.windowMs, 1000);
        for (const std::int32_t k : data.keyframesMs) {
            g.axisEndMs = std::max(g.axisEndMs, static_cast<double>(k));
        }
    }
    // The whole stream reaches its damaged stretches, and the announced end of packets that end
    // well before it (a cut file), with the end's line a little inside the axis: what is missing
    // shows where it is.
    if (data.viewEndMs <= data.viewStartMs) {
        g.axisEndMs = std::max(g.axisEndMs, static_cast<double>(data.dataEndMs));
        for (const TimeSpan& span : data.damagedMs) {
            g.axisEndMs = std::max(g.axisEndMs, static_cast<double>(span.endMs));
        }
        if (data.announcedEndMs > g.axisEndMs + 2.0 * data.windowMs) {
            g.axisEndMs = data.announcedEndMs * 1.02;
        }
    }
    // A closer look shows the stretch asked for, at least a millisecond of it.
    if (data.viewEndMs > data.viewStartMs) {
        g.axisStartMs = std::max(0.0, data.viewStartMs);
        g.axisEndMs = std::max(data.viewEndMs, g.axisStartMs + 1);
    }

    g.plot.left = kLeftMargin;
    g.plot.right = g.width - kRightMargin;
    // Grouped when a window's stretch of the axis is narrower than a pixel: the windows stand
    // at their times, so a few windows far apart need no more columns than they fill.
    const double windowSlots = data.windowMs > 0 ? (g.axisEndMs - g.axisStartMs) / data.windowMs
                                                 : static_cast<double>(data.windows.size());
    g.grouped = !data.windows.empty() && windowSlots > g.plot.right - g.plot.left;
    const double top = PlaceLevels(data, g);
    g.plot.top = PlaceLegend(data, textWidth, g) + kAboveAxes;
    g.plot.bottom = g.height - kBelowAxes;
    g.plot.top = std::min(g.plot.top, g.plot.bottom - 40);

    PlaceBitrateAxis(top, data.decimalSeparator, g);
    PlaceTimeAxis(g);
    if (g.grouped) {
        PlaceGroupedBars(data, g);
    } else {
        PlaceWindowBars(data, g);
    }
    PlaceKeyframes(data, g);
    PlaceMarks(data, g);
    PlaceOtherLine(data, g);
    return g;
}

} // namespace plot
