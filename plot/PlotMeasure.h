// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/PlotGeometry.h"
#include "realmedia/Input.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plot {

// What the picture shows of the input: the announced bitrates of the stream the analysis
// follows (the video stream, else the first), and from the file's packet walk (the one the check
// and the JSON measurement count, which resyncs past damage), that stream's payload in windows
// by timestamp with the window size as typed, its keyframes, its measured bitrate (its payload
// over its span, as the JSON measurement gives it, so that the line is the mean of what the bars
// show, also for audio sent in bursts), the damaged stretches the walk stepped over, and the
// announced end when the packets end before the end of the data. The windows are the fixed
// windows of the measurement: a gap in the file leaves a gap, and each bar stands at the time of
// the frames it holds. fileName is the name for the title. Errors are realmedia::Error.
PlotData MeasurePlot(const realmedia::Input& input, std::string fileName,
                     std::int16_t windowSeconds, std::string_view decimalSeparator);
// The same with the window size as typed, which must be a whole number of seconds.
PlotData MeasurePlot(const realmedia::Input& input, std::string fileName,
                     std::string_view windowSize, std::string_view decimalSeparator);

} // namespace plot
