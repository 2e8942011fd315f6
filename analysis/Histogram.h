// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The histogram's user coordinates: y grows downwards from 0 to twice the announced video
// bitrate, x gives two units to every window, so bar n stands at x = 2n with a gap beside it.
namespace analysis {

struct HistogramScale {
    float height = 0; // 2 x videoAvgBitrate
    float width = 0;  // Fix(2 x durationMs / windowMs) + 1
};

// Checks, in this order: 2 x videoAvgBitrate, 2 x durationMs, windowSize x 1000 (16-bit),
// then the division (a zero window is the division error).
HistogramScale SetHistogramScale(std::int32_t videoAvgBitrate, std::int32_t durationMs,
                                 std::int16_t windowSize);

// One bar: a straight line from (x, bottom) up to (x, top), in user units.
struct BarLine {
    float x = 0;
    float bottom = 0;
    float top = 0;
};

// The bar of window barNumber: its height is the bitrate without its fraction.
BarLine WindowBar(std::int32_t barNumber, float bitrate, float scaleHeight);

} // namespace analysis
