// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/PlotGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The pictures of the frames, the GOPs and the player's buffer (korvane-report --plot --view):
// a value over the real time axis, as numbers. Plain C++, laid out here, painted by
// PlotRender.h. A bar narrower than a pixel column merges with its neighbours into a band from
// the smallest to the largest of them, so that hundreds of thousands of frames stay legible and
// no peak vanishes.
namespace plot {

enum class ViewKind { Frames, Gops, Buffer };

// What colours a bar: the picture type of a frame, or a GOP.
enum class Shade { I, P, B, Unknown, Gop };

struct ValueBar {
    double startMs = 0;
    double endMs = 0;
    double value = 0;
    Shade shade = Shade::Gop;
};

struct ViewData {
    ViewKind kind = ViewKind::Frames;
    std::string fileName;   // shown in the title as given
    std::string what;       // the rest of the title: "frames of stream 1 (RV40)" ...
    std::string valueLabel; // the value axis's name: "bytes", "kbit/s"
    double valueScale = 1;  // the labels show value / valueScale
    std::vector<ValueBar> bars;
    std::vector<double> marksMs; // GOP starts
    // The buffer: its fill in bytes at each packet's play time, the stalls, and the note.
    std::vector<Point> line; // x: ms, y: bytes
    std::vector<double> stallsMs;
    std::string note;
    std::string decimalSeparator = ".";
    // The stretch of time shown, [viewStartMs, viewEndMs); viewEndMs 0: all of it.
    double viewStartMs = 0;
    double viewEndMs = 0;
    // Marked when given: the stretches the file's check found damaged, the announced end.
    std::vector<TimeSpan> damagedMs;
    double announcedEndMs = 0;
};

// One pixel column (or a bar wider than one): a bar from 0 to low in low's shade, and where the
// column merges several, a band from low to high in high's shade.
struct ColumnBar {
    double left = 0;
    double right = 0;
    double lowY = 0;  // the top of the solid part
    double highY = 0; // the top of the band; equal to lowY for a single bar
    Shade lowShade = Shade::Gop;
    Shade highShade = Shade::Gop;
};

enum class ViewLegend {
    I,
    P,
    B,
    Unknown,
    Gop,
    Band,
    GopBand,
    GopStart,
    Fill,
    Stall,
    Damaged,
    AnnouncedEnd
};

struct ViewLegendEntry {
    ViewLegend kind = ViewLegend::I;
    std::string text;
    double x = 0;
    double y = 0;
};

struct ViewGeometry {
    int width = 0;
    int height = 0;
    Rect plot;
    double axisStartMs = 0; // the time at plot.left
    double axisEndMs = 0;   // the time at plot.right
    double axisTop = 0;     // the value at plot.top
    std::vector<ColumnBar> bars;
    std::vector<double> markX;
    std::vector<Point> line;
    std::vector<double> stallX;
    std::vector<Rect> damaged;
    std::optional<double> announcedEndX;
    std::vector<Tick> timeTicks;
    std::vector<Tick> valueTicks;
    std::vector<ViewLegendEntry> legend;
    std::string valueLabel;
    std::string title;
    std::string note;
    double noteX = 0;
    double noteY = 0;
};

ViewGeometry LayoutView(const ViewData& data, int width, int height,
                        const TextWidth& textWidth = EstimatedTextWidth);

} // namespace plot
