// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/RangeDistribution.h"

#include "realmedia/Checked.h"
#include "realmedia/Error.h"
#include "realmedia/NumberText.h"

#include <algorithm>
#include <cmath>

namespace analysis {

using realmedia::Error;
using realmedia::ErrorKind;

namespace {

// Raised when a bound is needed that the table lacks, not while the table is built, so an overflow
// nobody reaches while counting does not stop the counting.
[[noreturn]] void BoundsOverflow() {
    throw Error(ErrorKind::Overflow, "range bounds beyond 2147483647 bits/s");
}

} // namespace

RangeTable BuildRanges(double min, std::int32_t width, std::int16_t lastIndex) {
    RangeTable table;
    table.min = min;
    table.width = width;
    table.lastIndex = lastIndex;
    // One bound more than there are ranges: lastIndex 9 means 10 ranges and 11 bounds. The sum is
    // taken in int, so lastIndex 32767 does not overflow.
    const std::int32_t boundCount = lastIndex + 2; // bounds 0 to R + 1
    table.overflowAt = std::max(boundCount, 0);
    for (std::int32_t k = 0; k < boundCount; ++k) {
        std::int32_t product = 0;
        // Only the 32-bit product can overflow; min is added as a double. With width 1000000000, k
        // = 2 still fits and k = 3 does not, so overflowAt becomes 3 and lower holds three bounds.
        if (__builtin_mul_overflow(k, width, &product)) {
            table.overflowAt = k;
            break;
        }
        table.lower.push_back(min + product);
    }
    return table;
}

// The caller sizes rangeCounts to at least lastIndex + 1 entries, since the match indexes it
// directly.
void CountIntoRange(std::int32_t bitrate, const RangeTable& ranges,
                    std::vector<std::int32_t>& rangeCounts) {
    const std::int32_t last = ranges.lastIndex;
    if (last < 0) {
        return;
    }
    // Ranges are tried from 0 up; range k needs bounds k and k + 1. The first match is found
    // directly, and the overflow a linear walk would meet on its way is raised all the same.
    const auto walkTo = [&](std::int32_t k) {
        // Range k needs its upper bound k + 1. In a table without overflow, overflowAt is
        // lastIndex + 2, so this never throws for k up to lastIndex.
        if (k + 1 >= ranges.overflowAt) {
            BoundsOverflow();
        }
    };
    const double b = bitrate;
    std::int32_t match = -1;
    if (ranges.width > 0) {
        const std::int32_t known = ranges.overflowAt - 1; // upper bounds 1 to known exist
        const auto first = ranges.lower.begin() + 1;
        const auto end = ranges.lower.begin() + std::max(known, 0) + 1;
        // The search runs over upper bounds only, so index k is the first range whose upper bound
        // is not below b. With min 100 and width 50, b = 150 gives k = 0: a value on a shared
        // bound counts in the lower range.
        const auto k = static_cast<std::int32_t>(std::lower_bound(first, end, b) - first);
        if (k >= known) {
            // b lies above every known upper bound. If the table was cut short, the walk would
            // have reached the missing bound, and this throws; otherwise b is above the last range
            // and stays uncounted.
            walkTo(std::min(k, last));
        } else if (k <= last && ranges.lower[static_cast<std::size_t>(k)] <= b) {
            match = k;
        } else {
            // b is below the minimum, so no range holds it, and a linear walk would have tried
            // them all.
            walkTo(last);
        }
    } else if (ranges.width == 0 && b == ranges.min) {
        // With width 0 every range is the single value min, so the first one takes it.
        match = 0;
    } else {
        // A negative width puts each range's lower bound above its upper one, so nothing can
        // match; width 0 with another value also ends here.
        walkTo(last);
    }
    if (match >= 0) {
        walkTo(match);
        auto& count = rangeCounts[static_cast<std::size_t>(match)];
        count = realmedia::CheckedAdd(count, 1, "too many windows in one range");
    }
}

std::string PercentProgressText(std::int32_t index, std::int32_t count,
                                std::string_view decimalSeparator) {
    // The index is 0-based, so the last window reaches 100: index 1 of 4 gives 33.33 and index 3
    // gives 100. A count of 1 would divide by zero.
    const double percent = count <= 1 ? 100.0 : static_cast<double>(index) / (count - 1) * 100;
    return "Progress :  " +
           realmedia::DoubleText(realmedia::RoundHalfEven(percent, 2), decimalSeparator) + " %";
}

std::int64_t AverageBitrate(std::span<const std::int32_t> bitrates) {
    if (bitrates.empty()) {
        return 0;
    }
    // The sum is kept as a double because a few high rates would already pass 32 bits. The
    // quotient is cut, not rounded: 10 and 11 average to 10.
    double bitrateSum = 0;
    for (const std::int32_t bitrate : bitrates) {
        bitrateSum += bitrate;
    }
    return static_cast<std::int64_t>(std::trunc(bitrateSum / static_cast<double>(bitrates.size())));
}

std::optional<PercentResult> ComputePercent(std::span<const std::int32_t> bitrates,
                                            double minBitrate, double rangeCount,
                                            std::int32_t videoAvgBitrate,
                                            std::string_view decimalSeparator,
                                            const std::function<void(std::int32_t)>& counted) {
    if (bitrates.empty()) {
        return std::nullopt;
    }
    const auto windows =
        realmedia::CheckedNarrow<std::int32_t>(bitrates.size(), "too many windows");
    const double n = rangeCount;
    const double min = minBitrate;
    // An odd number of ranges is halved downwards, 5 to 2; a count of 1 gives 0 and is refused
    // before it can divide.
    const double half = std::trunc(n / 2);
    if (half == 0) {
        throw Error(ErrorKind::DivisionByZero, "the number of ranges must be 2 or more");
    }
    const auto average = AverageBitrate(bitrates);
    // The ranges centre on the announced average. An announced average at or below the lowest
    // window would make them run downwards from the minimum and count nothing; such a rate is
    // wrong (a muxer's target the packets exceed, or audio measured in place of video), and the
    // measured average takes its place.
    const double centre =
        videoAvgBitrate > min ? static_cast<double>(videoAvgBitrate) : static_cast<double>(average);
    // With centre 450000, minimum 250000 and n = 10, half is 5 and the width 40000. The ranges
    // then run from 250000 to 650000, with 450000 as the bound in the middle.
    const auto width = realmedia::TruncateToInteger<std::int32_t>((centre - min) / half,
                                                                  "range width beyond 32 bits");
    const auto lastIndex = realmedia::RoundToInteger<std::int16_t>(
        n - 1, "the number of ranges must be 32768 or less");

    const RangeTable ranges = BuildRanges(min, width, lastIndex);
    std::vector<std::int32_t> rangeCounts(static_cast<std::size_t>(std::max(lastIndex + 1, 0)));
    for (std::int32_t i = 0; i < windows; ++i) {
        CountIntoRange(bitrates[static_cast<std::size_t>(i)], ranges, rangeCounts);
        if (counted) {
            counted(i);
        }
    }

    PercentResult result;
    result.avgBitrate = average;
    result.avgText = realmedia::DecimalText(result.avgBitrate);
    // The upper line gets what the range lines leave over: windows no range counted, and the
    // rounding. Three ranges of 33.33 leave 0.01.
    float remainingPercent = 100;
    for (std::int32_t k = 0; k <= lastIndex; ++k) {
        // Each line prints its upper bound, so a missing one throws here even if no window needed
        // it while counting.
        if (k + 1 >= ranges.overflowAt) {
            BoundsOverflow();
        }
        const auto percent = static_cast<float>(realmedia::RoundHalfEven(
            static_cast<double>(rangeCounts[static_cast<std::size_t>(k)]) / windows * 100, 2));
        remainingPercent -= percent;
        result.rangeLines.push_back({ranges.lower[static_cast<std::size_t>(k)],
                                     ranges.lower[static_cast<std::size_t>(k) + 1], percent});
        result.rangeText +=
            "Bitrate between ( " +
            realmedia::DoubleText(ranges.lower[static_cast<std::size_t>(k)], decimalSeparator) +
            " - " +
            realmedia::DoubleText(ranges.lower[static_cast<std::size_t>(k) + 1], decimalSeparator) +
            " ) :\t" + realmedia::SingleText(percent, decimalSeparator) + " %\r\n";
    }
    const auto remaining =
        static_cast<float>(realmedia::RoundHalfEven(static_cast<double>(remainingPercent), 2));
    // Computed in double from n itself, so it is not limited to 32 bits; in the example above it
    // is 250000 + 10 x 40000 = 650000.
    result.aboveFrom = min + n * width;
    result.abovePercent = remaining;
    result.rangeText += "Bitrate upper ( " +
                        realmedia::DoubleText(result.aboveFrom, decimalSeparator) + " ) :\t" +
                        realmedia::SingleText(remaining, decimalSeparator) + " %\r\n";
    result.progressText = PercentProgressText(windows - 1, windows, decimalSeparator);
    return result;
}

} // namespace analysis
