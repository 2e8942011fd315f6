// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Histogram.h"

#include "realmedia/Checked.h"
#include "realmedia/Error.h"

#include <cmath>

namespace analysis {

using realmedia::CheckedMul;

HistogramScale SetHistogramScale(std::int32_t videoAvgBitrate, std::int32_t durationMs,
                                 std::int16_t windowSize) {
    HistogramScale scale;
    // The largest rate accepted doubles to 2147483646, which still fits 32 bits.
    scale.height = static_cast<float>(
        CheckedMul<std::int32_t>(2, videoAvgBitrate, "video bitrate above 1073741823 bits/s"));
    const std::int32_t doubledDuration =
        CheckedMul<std::int32_t>(2, durationMs, "duration above 1073741823 ms");
    // The product is 16-bit: 32 s gives 32000, while 33 s would give 33000, past 32767, and
    // throws.
    const auto windowMs =
        CheckedMul<std::int16_t>(windowSize, 1000, "the window size must be 32 seconds or less");
    if (windowMs == 0) {
        throw realmedia::Error(realmedia::ErrorKind::DivisionByZero,
                               "the window size must not be 0");
    }
    // A 60000 ms recording in 7 s windows gives 120000 / 7000 = 17.14, cut to 17, plus 1 = 18
    // units.
    scale.width =
        static_cast<float>(std::trunc(static_cast<double>(doubledDuration) / windowMs) + 1);
    return scale;
}

BarLine WindowBar(std::int32_t barNumber, float bitrate, float scaleHeight) {
    BarLine bar;
    bar.x = static_cast<float>(CheckedMul<std::int32_t>(2, barNumber, "too many bars"));
    bar.bottom = scaleHeight;
    // As y grows downwards, the height is subtracted: 450000.7 on a scale of 900000 puts the top
    // at 450000. A bitrate above the scale gives a negative top.
    bar.top = scaleHeight - std::trunc(bitrate);
    return bar;
}

} // namespace analysis
