// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bitrate picture of one file, as numbers: what is drawn where, in pixels, for a picture of
// a given size. Plain C++, so that the layout is tested without painting anything; the painter
// (PlotRender.h) only turns this into lines, rectangles and text.
namespace plot {

// The axes' steps. A value step: 1, 2, 2.5 or 5 times a power of ten, the smallest at least raw
// (1 for raw of 0 or less). A time step in seconds for a span of spanMs drawn plotWidth pixels
// wide: the shortest of the clock's usual steps whose ticks stand 96 pixels apart or more.
double NiceStep(double raw);
double TimeStepSeconds(double spanMs, double plotWidth);

// One window of the drawn stream by timestamp: where it ends and its bitrate.
struct WindowBitrate {
    std::int32_t endMs = 0;
    std::int32_t bitrate = 0; // bits per second
};

struct Point {
    double x = 0;
    double y = 0;
};

// A stretch of time, [beginMs, endMs).
struct TimeSpan {
    std::int32_t beginMs = 0;
    std::int32_t endMs = 0;
};

struct PlotData {
    std::string fileName; // shown in the title as given
    std::int16_t stream = 0;
    std::string streamKind; // "video", "audio", or empty for other types; named in the title
    std::int32_t windowMs = 1000;
    std::vector<WindowBitrate> windows;
    std::int32_t announcedAvg = 0; // the video stream's header; 0: not announced, no line
    std::int32_t announcedMax = 0;
    std::int32_t measuredAvg = 0;          // the measured bitrate; drawn when there are windows
    std::vector<std::int32_t> keyframesMs; // the video stream's keyframe timestamps
    std::string decimalSeparator = ".";    // in the bitrate labels, as in the analysis

    // What a window that looks closer adds; all empty for a picture of the whole stream.
    // The stretch of time shown, [viewStartMs, viewEndMs); viewEndMs 0: the whole stream.
    double viewStartMs = 0;
    double viewEndMs = 0;
    std::vector<TimeSpan> damagedMs;    // stretches of the file its check found damaged
    std::int32_t announcedEndMs = 0;    // the duration the header announces; 0: not marked
    std::optional<std::int32_t> markMs; // a place picked out (a finding's), drawn as a line
    // The time of the last packet read: the whole stream's axis reaches it, so that what lies
    // after the last whole window (a finding, say) has its place. 0: the windows end the axis.
    std::int32_t dataEndMs = 0;
    // Said in place of the bars when there are none; empty: "No window listed".
    std::string emptyText;
    // A second file on the same axes, drawn as a line of its windows; empty: none.
    std::vector<WindowBitrate> otherWindows;
    std::string otherName;
};

struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// A bar stands on the time axis; its top is the window's (or the column's highest) bitrate.
struct Bar {
    double left = 0;
    double right = 0;
    double top = 0;
};

enum class LevelKind { AnnouncedAverage, AnnouncedMaximum, MeasuredAverage };

// A horizontal line across the plot at a declared or measured bitrate. A level far above
// everything else is left off the axis (onScale false, y meaningless) and only named in the
// legend, so that it does not flatten the bars.
struct Level {
    LevelKind kind = LevelKind::MeasuredAverage;
    std::int32_t bitrate = 0;
    bool onScale = true;
    double y = 0;
};

struct Tick {
    double position = 0; // x for the time axis, y for the bitrate axis
    std::string label;
};

enum class LegendKind {
    Bars,
    ColumnMean,
    AnnouncedAverage,
    AnnouncedMaximum,
    MeasuredAverage,
    Keyframes,
    Damaged,
    AnnouncedEnd,
    Other
};

// One legend entry: a swatch of kLegendSwatch pixels at (x, y), the text beside it.
struct LegendEntry {
    LegendKind kind = LegendKind::Bars;
    std::string text;
    double x = 0;
    double y = 0; // the top of the row
};

inline constexpr double kLegendSwatch = 18;

struct Geometry {
    int width = 0;
    int height = 0;
    Rect plot;                 // the area inside the axes
    double axisStartMs = 0;    // the time at plot.left
    double axisEndMs = 0;      // the time at plot.right
    std::string emptyText;     // said when there is no bar: PlotData::emptyText
    double axisTopBitrate = 0; // bits per second at plot.top; plot.bottom is 0
    bool grouped = false;      // windows narrower than a column: peaks as bars, means as a line
    std::vector<Bar> bars;
    std::vector<Point> meanLine; // one point per column, when grouped
    std::vector<Level> levels;
    std::vector<Tick> timeTicks;
    std::vector<Tick> rateTicks;
    std::vector<LegendEntry> legend;
    std::vector<double> keyframeX; // distinct pixel columns, left to right
    double keyframeTop = 0;        // the keyframe strip under the time axis
    double keyframeBottom = 0;
    std::vector<Rect> damaged;           // the damaged stretches, clipped to the plot
    std::optional<double> announcedEndX; // where the announced duration ends, when shown
    std::optional<double> markX;         // the picked-out place, when shown
    std::vector<Point> otherLine;        // the second file's windows as steps, left to right
    std::string title;                   // the file name, then what is drawn
    std::size_t titleNameLength = 0;     // bytes of title that are the file name
};

// The smallest and largest pictures the layout accepts; the smallest still has room for the
// legend at one entry a row above the plot.
inline constexpr int kMinWidth = 400;
inline constexpr int kMinHeight = 300;
inline constexpr int kMaxSide = 8192;

// The width in pixels of a legend text in the painter's 12-pixel label font.
using TextWidth = std::function<double(const std::string&)>;

// A generous guess for when no font is at hand: 7.2 pixels a character.
double EstimatedTextWidth(const std::string& text);

// Lays the picture out for width x height pixels (clamped to the limits above); textWidth
// places the legend entries and decides how many rows the legend needs.
Geometry Layout(const PlotData& data, int width, int height,
                const TextWidth& textWidth = EstimatedTextWidth);

// The time at x of a laid-out picture, in milliseconds (outside the plot too, by the same scale).
double TimeAtX(const Geometry& g, double x);
// The x of a time in milliseconds, by the plot's scale.
double XAtTime(const Geometry& g, double ms);

// hh:mm:ss of whole seconds; hours do not wrap.
std::string ClockLabel(std::int64_t seconds);

// A bitrate in kbit/s with as many decimals as step (in kbit/s) needs: 1500, 2.5, 0.25.
std::string KbitLabel(double bitsPerSecond, double stepKbit, std::string_view decimalSeparator);

} // namespace plot
