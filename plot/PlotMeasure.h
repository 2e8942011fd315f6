// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/PlotGeometry.h"

#include <string>
#include <string_view>

namespace plot {

// What the picture shows of the file at path: the announced bitrates of its video stream, and
// from one scan of its packets with the window size as typed, the listed windows, their average
// as the analysis computes it and the video keyframes. fileName is the name for the title.
// Errors are realmedia::Error, where the text analysis of the file fails too.
PlotData MeasurePlot(const std::string& path, std::string fileName, std::string_view windowSize,
                     std::string_view decimalSeparator);

} // namespace plot
