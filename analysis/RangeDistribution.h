// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// Range k covers min + k x width to min + (k + 1) x width, both bounds included; the bounds are
// prepared once so that counting a window does not repeat the products.
struct RangeTable {
    double min = 0;
    std::int32_t width = 0;
    std::int16_t lastIndex = -1; // R: ranges 0 to R
    std::vector<double> lower;   // lower[k]; upper of k is lower[k + 1]
    // Counting that needs a bound at or past this index hits a product beyond 32 bits.
    std::int32_t overflowAt = 0;
};

RangeTable BuildRanges(double min, std::int32_t width, std::int16_t lastIndex);

// Counts bitrate into the first range that holds it; a bitrate in no range is not counted.
void CountIntoRange(std::int32_t bitrate, const RangeTable& ranges,
                    std::vector<std::int32_t>& rangeCounts);

// One line of the range text, as numbers: the bounds and the percentage it shows.
struct RangeLine {
    double from = 0;
    double to = 0;
    float percent = 0;
};

struct PercentResult {
    std::int64_t avgBitrate = 0; // what avgText shows
    std::vector<RangeLine> rangeLines;
    double aboveFrom = 0; // the "Bitrate upper" line
    float abovePercent = 0;
    std::string avgText;      // LbAvgBitrate
    std::string rangeText;    // Text5: a line per range and the "Bitrate upper" line
    std::string progressText; // LbProgressPercent after the last window
};

// The average of the window bitrates as "Avg bitrate" shows it: their sum, divided by their
// number and cut to an integer. 0 for no windows.
std::int64_t AverageBitrate(std::span<const std::int32_t> bitrates);

// The Percent action on the window bitrates of the list, from the minimum bitrate and the
// number of ranges (rangeCount, n) as numbers; decimalSeparator is for the range text. The ranges
// centre on videoAvgBitrate, or on the average of the windows when videoAvgBitrate is not above
// the minimum. No windows:
// nullopt, and nothing is changed. counted(i) follows window i (0-based) and may give the event
// loop a turn.
std::optional<PercentResult> ComputePercent(std::span<const std::int32_t> bitrates,
                                            double minBitrate, double rangeCount,
                                            std::int32_t videoAvgBitrate,
                                            std::string_view decimalSeparator,
                                            const std::function<void(std::int32_t)>& counted = {});

// "Progress :  " + index / (count - 1) x 100 to two decimals + " %"; 100 for a single window.
std::string PercentProgressText(std::int32_t index, std::int32_t count,
                                std::string_view decimalSeparator);

} // namespace analysis
