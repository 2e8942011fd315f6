// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/RangeDistribution.h"
#include "realmedia/Error.h"
#include "realmedia/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>

namespace {

using analysis::ComputePercent;
using analysis::PercentProgressText;
using realmedia::ErrorKind;

// The Percent action as the main window runs it on the texts of its controls: the number of
// ranges is read first, then the minimum.
std::optional<analysis::PercentResult> PercentOfTexts(std::span<const std::int32_t> bitrates,
                                                      const char* minText, const char* rangesText,
                                                      std::int32_t avg, const char* separator) {
    // Two statements instead of nested calls keep the reading order fixed, because C++ leaves the
    // evaluation order of arguments open. If both texts are bad, the error is the one for the
    // number of ranges.
    const double ranges = realmedia::ParseNumber(rangesText, separator, "the number of ranges");
    const double min = realmedia::ParseNumber(minText, separator, "the minimum bitrate");
    // The minimum goes before the number of ranges here, the reverse of the reading order. Both
    // are doubles, so the compiler would not notice a swap.
    return ComputePercent(bitrates, min, ranges, avg, separator);
}

// The bounds and percentages are kept as text because the separator and the cut digits are part of
// what is expected, as in "199999,5".
struct RangeLine {
    const char* lower;
    const char* upper;
    const char* percent;
};

// Builds the whole expected report, tabs and CRLF line ends included, so that one string
// comparison covers the layout too. With no ranges only the "upper" line is left.
std::string Text5(const std::vector<RangeLine>& ranges, const char* top, const char* rest) {
    std::string text;
    for (const RangeLine& r : ranges) {
        text += std::string("Bitrate between ( ") + r.lower + " - " + r.upper + " ) :\t" +
                r.percent + " %\r\n";
    }
    return text + "Bitrate upper ( " + top + " ) :\t" + rest + " %\r\n";
}

// The width is the distance from the minimum to the average, divided by half the number of ranges,
// with both the half and the result cut to whole numbers. Ten ranges from 100000 with an average
// of 200000 give 100000 / 5 = 20000; three ranges with 130000 give 30000 / 1 = 30000. With a
// fractional minimum, 99999.5 / 1 is cut to 99999.
TEST(ComputePercent, Reports) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> bitrates;
        const char* minText;
        const char* rangesText;
        // The announced average sets the width only when it lies above the minimum. Otherwise the
        // windows' own average takes its place: (216666 - 200000) / 2 = 8333 in the row with four
        // ranges from 200000.
        std::int32_t avg;
        const char* separator;
        std::string text5;
        // The windows' own average, reported whichever average set the width: (100000 + 120000 +
        // 150000 + 310000) / 4 = 170000.
        const char* avgText;
    };
    // The last line's percentage is 100 less the rounded percentages above it, not a count of its
    // own: three times 33.33 leaves 0.01, and in the rv10 row 94.86 leaves 5.14, although 2 of 39
    // windows would round to 5.13. Its bound is the minimum plus the unrounded number of ranges
    // times the width, so -3 ranges of width -100000 from 100000 end at 400000.
    const Case cases[] = {
        {"ten ranges of 20000 from 100000; 120000 in the first, 310000 in none",
         {100000, 120000, 150000, 310000},
         "100000",
         "10",
         200000,
         ".",
         Text5({{"100000", "120000", "50"},
                {"120000", "140000", "0"},
                {"140000", "160000", "25"},
                {"160000", "180000", "0"},
                {"180000", "200000", "0"},
                {"200000", "220000", "0"},
                {"220000", "240000", "0"},
                {"240000", "260000", "0"},
                {"260000", "280000", "0"},
                {"280000", "300000", "0"}},
               "300000", "25"),
         "170000"},
        {"three windows in three ranges leave 0.01",
         {100000, 140000, 170000},
         "100000",
         "3",
         130000,
         ".",
         Text5({{"100000", "130000", "33.33"},
                {"130000", "160000", "33.33"},
                {"160000", "190000", "33.33"}},
               "190000", "0.01"),
         "136666"},
        {"a remainder just below 0 is written 0",
         {100000, 100000, 100000, 100000, 100000, 170000},
         "100000",
         "3",
         130000,
         ".",
         Text5({{"100000", "130000", "83.33"},
                {"130000", "160000", "0"},
                {"160000", "190000", "16.67"}},
               "190000", "0"),
         "111666"},
        {"an announced average at the minimum: the ranges centre on the windows' average",
         {200000, 250000, 200000},
         "200000",
         "4",
         200000,
         ".",
         Text5({{"200000", "208333", "66.67"},
                {"208333", "216666", "0"},
                {"216666", "224999", "0"},
                {"224999", "233332", "0"}},
               "233332", "33.33"),
         "216666"},
        {"an rv10 clip written at 250k whose windows all lie above it",
         {426512, 320144, 346464, 323864, 320856, 349136, 327840, 321456, 351696, 323936,
          415640, 353912, 335040, 330608, 353256, 320872, 323176, 339752, 329696, 326288,
          327472, 306776, 379592, 316728, 307640, 286600, 304424, 286720, 286120, 302104,
          293472, 284792, 290872, 282648, 352672, 278496, 283592, 274512, 261344},
         "261344",
         "10",
         250000,
         ".",
         Text5({{"261344", "273417", "2.56"},
                {"273417", "285490", "12.82"},
                {"285490", "297563", "12.82"},
                {"297563", "309636", "10.26"},
                {"309636", "321709", "12.82"},
                {"321709", "333782", "20.51"},
                {"333782", "345855", "5.13"},
                {"345855", "357928", "15.38"},
                {"357928", "370001", "0"},
                {"370001", "382074", "2.56"}},
               "382074", "5.14"),
         "321710"},
        {"audio in superblocks: windows at the minimum, one far above, a low announced rate",
         {64000, 64000, 64000, 64000, 128000, 64000, 64000, 64000, 64000, 64000},
         "64000",
         "10",
         8000,
         ".",
         Text5({{"64000", "65280", "90"},
                {"65280", "66560", "0"},
                {"66560", "67840", "0"},
                {"67840", "69120", "0"},
                {"69120", "70400", "0"},
                {"70400", "71680", "0"},
                {"71680", "72960", "0"},
                {"72960", "74240", "0"},
                {"74240", "75520", "0"},
                {"75520", "76800", "0"}},
               "76800", "10"),
         "70400"},
        {"every window at the minimum: width 0, all of them in range 0",
         {200000, 200000},
         "200000",
         "3",
         150000,
         ".",
         Text5({{"200000", "200000", "100"}, {"200000", "200000", "0"}, {"200000", "200000", "0"}},
               "200000", "0"),
         "200000"},
        {"a minimum above the windows' average still gives a negative width, which counts nothing",
         {300000, 250000},
         "300000",
         "4",
         200000,
         ".",
         Text5({{"300000", "287500", "0"},
                {"287500", "275000", "0"},
                {"275000", "262500", "0"},
                {"262500", "250000", "0"}},
               "250000", "100"),
         "275000"},
        {"a fractional minimum with the regional separator",
         {150000, 250000},
         "100000,5",
         "2",
         200000,
         ",",
         Text5({{"100000,5", "199999,5", "50"}, {"199999,5", "299998,5", "50"}}, "299998,5", "0"),
         "200000"},
        {"2.5 ranges: three of them, the last line at min + 2.5 widths",
         {100000, 399999},
         "100000",
         "2.5",
         200000,
         ".",
         Text5({{"100000", "200000", "50"}, {"200000", "300000", "0"}, {"300000", "400000", "50"}},
               "350000", "0"),
         "249999"},
        {"a negative number of ranges gives only the last line",
         {150000},
         "100000",
         "-3",
         200000,
         ".",
         Text5({}, "400000", "100"),
         "150000"},
        {"the average is cut, not rounded",
         {100001, 100002},
         "100001",
         "2",
         100002,
         ".",
         Text5({{"100001", "100002", "100"}, {"100002", "100003", "0"}}, "100003", "0"),
         "100001"},
        {"the sum does not overflow",
         {2147483647, 2147483647},
         "2147483647",
         "2",
         2147483647,
         ".",
         Text5({{"2147483647", "2147483647", "100"}, {"2147483647", "2147483647", "0"}},
               "2147483647", "0"),
         "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PercentOfTexts(c.bitrates, c.minText, c.rangesText, c.avg, c.separator);
        // An empty result is the answer for an empty list of windows, which no row here has. The
        // check must come before the result is dereferenced.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->rangeText, c.text5);
        EXPECT_EQ(result->avgText, c.avgText);
        EXPECT_EQ(result->progressText, "Progress :  100 %");
    }
}

// The errors come from three stages: reading the texts, working out the width, and forming the
// bounds. The row with bitrate 0 gets through the counting, since range 0 holds it, and fails when
// the report needs 10 * 400000000. The row with 2100000000 fails earlier, at the top of range 5,
// which is 6 * 400000000.
TEST(ComputePercent, Errors) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> bitrates;
        const char* minText;
        const char* rangesText;
        std::int32_t avg;
        ErrorKind error;
    };
    // For 1, 1.5 and -1 ranges the half is cut to 0, hence the division by zero. The width row
    // divides 4294967295 by 1, which is beyond 32 bits.
    const Case cases[] = {
        {"one range divides by zero", {150000}, "100000", "1", 200000, ErrorKind::DivisionByZero},
        {"half a range as well", {150000}, "100000", "1.5", 200000, ErrorKind::DivisionByZero},
        {"-1 as well", {150000}, "100000", "-1", 200000, ErrorKind::DivisionByZero},
        {"not a number", {150000}, "100000", "abc", 200000, ErrorKind::TypeMismatch},
        {"x", {150000}, "100000", "x", 200000, ErrorKind::TypeMismatch},
        {"the other separator", {150000}, "100000", "2,5", 200000, ErrorKind::TypeMismatch},
        {"R beyond 16 bits", {150000}, "100000", "40000", 200000, ErrorKind::Overflow},
        {"R below -32768", {150000}, "100000", "-40000", 200000, ErrorKind::Overflow},
        {"beyond the double range", {150000}, "100000", "1e999", 200000, ErrorKind::Overflow},
        {"a width beyond 32 bits", {150000}, "-2147483648", "2", 2147483647, ErrorKind::Overflow},
        {"bounds beyond 32 bits while reporting", {0}, "0", "10", 2000000000, ErrorKind::Overflow},
        {"bounds beyond 32 bits while counting",
         {2100000000},
         "0",
         "10",
         2000000000,
         ErrorKind::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto result = PercentOfTexts(c.bitrates, c.minText, c.rangesText, c.avg, ".");
            // Getting here means that nothing was thrown. The result may still be empty, so it is
            // tested before its text is printed.
            ADD_FAILURE() << "no error: " << (result ? result->rangeText : "nullopt");
        } catch (const realmedia::Error& e) {
            EXPECT_EQ(e.Kind(), c.error) << e.what();
        }
    }
}

// One range would divide by zero if there were a window, as the error rows show. An empty result
// therefore proves that the empty list is noticed before any of the arithmetic.
TEST(ComputePercent, NoWindowsReadsNothing) {
    const std::vector<std::int32_t> none;
    int calls = 0;
    EXPECT_FALSE(ComputePercent(none, 0, 1, 200000, ".", [&](std::int32_t) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

// The callback gets the 0-based index of the window, the same numbering that PercentProgressText
// takes.
TEST(ComputePercent, CallsBackAfterEveryWindow) {
    const std::vector<std::int32_t> bitrates = {150000, 160000, 170000};
    std::vector<std::int32_t> seen;
    ASSERT_TRUE(ComputePercent(bitrates, 150000, 10, 200000, ".",
                               [&](std::int32_t i) { seen.push_back(i); }));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2}));
}

// The share is index / (count - 1), so the first of several windows shows 0 and the last 100:
// index 1 of 4 gives 33.33. A single window would divide by zero and is shown as 100. Results are
// rounded to two decimals, so 1 of 36000 becomes 0.
TEST(PercentProgressText, Texts) {
    struct Case {
        std::int32_t index, count;
        const char* separator;
        const char* text;
    };
    const Case cases[] = {
        {0, 3, ".", "Progress :  0 %"},     {1, 3, ".", "Progress :  50 %"},
        {2, 3, ".", "Progress :  100 %"},   {0, 1, ".", "Progress :  100 %"},
        {1, 4, ",", "Progress :  33,33 %"}, {2, 4, ".", "Progress :  66.67 %"},
        {1, 9, ".", "Progress :  12.5 %"},  {35999, 36000, ".", "Progress :  100 %"},
        {1, 36000, ".", "Progress :  0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PercentProgressText(c.index, c.count, c.separator), c.text);
    }
}

// The walk the range rules describe: ranges in order from 0, both products in 32 bits on the way,
// the first range that holds the bitrate wins. Returns the range, -1 for none; nullopt when a
// product overflows before a match.
std::optional<std::int32_t> LinearRange(double min, std::int32_t width, std::int16_t lastIndex,
                                        std::int32_t bitrate) {
    // The counter is wider than lastIndex on purpose: with lastIndex 32767, a 16-bit counter could
    // never pass the limit and the loop would not end. A negative lastIndex skips the loop and
    // gives -1.
    for (std::int32_t k = 0; k <= lastIndex; ++k) {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
        // Both bounds are checked before the bitrate is compared, so a range whose top does not
        // fit ends the walk even if its lower bound does. With width 400000000 the bitrate
        // 2000000000 is found in range 4, but 2000000001 goes on to range 5, whose top of
        // 2400000000 overflows.
        if (__builtin_mul_overflow(k, width, &lower) ||
            __builtin_mul_overflow(k + 1, width, &upper)) {
            return std::nullopt;
        }
        // The sums are doubles, so they cannot overflow and they keep the fraction of the minimum:
        // 100000 lies below 100000.5. Both ends belong to the range, and the ascending order gives
        // a shared bound to the lower one. A negative width puts the top under the bottom, so
        // nothing matches.
        if (min + lower <= bitrate && bitrate <= min + upper) {
            return k;
        }
    }
    return -1;
}

// What CountIntoRange did, in LinearRange's terms.
std::optional<std::int32_t> Counted(double min, std::int32_t width, std::int16_t lastIndex,
                                    std::int32_t bitrate) {
    // This stands outside the try block, so an error while building the table is not mistaken for
    // an overflow during the walk.
    const analysis::RangeTable table = analysis::BuildRanges(min, width, lastIndex);
    // One counter for each range. Without the lower limit of 0, a lastIndex of -5 would turn into
    // a huge size in the conversion.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(std::max(lastIndex + 1, 0)));
    try {
        analysis::CountIntoRange(bitrate, table, counts);
    } catch (const realmedia::Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Overflow) << e.what();
        return std::nullopt;
    }
    std::int32_t found = -1;
    // Looks at every counter instead of stopping at the first hit, so that a bitrate counted in
    // two ranges, or twice in one, is noticed.
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] != 0) {
            EXPECT_EQ(found, -1) << "counted twice";
            EXPECT_EQ(counts[k], 1);
            found = static_cast<std::int32_t>(k);
        }
    }
    return found;
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Each row is compared with the plain walk and with the real counting. The written-out answer also
// guards against a mistake that both of them might share.
TEST(CountIntoRange, AgreesWithTheLinearWalk) {
    struct Case {
        double min;
        std::int32_t width;
        std::int16_t lastIndex;
        std::int32_t bitrate;
        std::optional<std::int32_t> range; // as LinearRange gives it; checked too
    };
    // The rows around kMax / 2 = 1073741823 turn on a single unit. From minimum 0 the top of range
    // 1 is 2147483646, which just holds kMax - 1. From minimum -1 it is 2147483645, so the walk
    // moves on to range 2, whose top no longer fits.
    const Case cases[] = {
        {100000, 20000, 9, 100000, 0},
        {100000, 20000, 9, 120000, 0}, // a shared bound belongs to the lower range
        {100000, 20000, 9, 120001, 1},
        {100000, 20000, 9, 300000, 9},
        {100000, 20000, 9, 300001, -1},
        {100000, 20000, 9, 99999, -1},
        {100000.5, 20000, 9, 100000, -1},
        {100000.5, 20000, 9, 120000, 0},
        {100000.5, 20000, 9, 120001, 1},
        {100000, 0, 9, 100000, 0},
        {100000, 0, 9, 100001, -1},
        {100000, -20000, 9, 90000, -1},
        {100000, 20000, -1, 100000, -1}, // no ranges at all
        {100000, 20000, -5, 100000, -1},
        {0, kMax, 0, kMax, 0},                     // the top of range 0 is the largest product
        {0, kMax, 1, 5, 0},                        // found before the walk needs 2 x width
        {0, kMax, 1, kMax, 0},                     // on the shared bound
        {-1, kMax / 2, 2, kMax - 1, std::nullopt}, // range 2's top overflows before a match
        {0, kMax / 2, 1, kMax - 1, 1},             // lies in range 1, whose top fits
        {0, 400000000, 9, 2000000000, 4},
        {0, 400000000, 9, 2000000001, std::nullopt},
        {0, 400000000, 9, -1, std::nullopt}, // below every range: the walk overflows
        {0, 400000000, 4, -1, -1},           // ...unless it ends first
        {0, -400000000, 9, 0, std::nullopt}, // negative widths overflow downwards
        {0, -400000000, 4, 0, -1},
        {0, kMin, 0, 0, -1},           // 1 x kMin still fits
        {0, kMin, 1, 0, std::nullopt}, // 2 x kMin does not
        {0, 0, 32767, 0, 0},
        {0, 1, 32767, 32768, 32767},
        {0, 1, 32767, 32769, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.min << " width " << c.width << " R "
                                          << c.lastIndex << " bitrate " << c.bitrate);
        EXPECT_EQ(LinearRange(c.min, c.width, c.lastIndex, c.bitrate), c.range);
        EXPECT_EQ(Counted(c.min, c.width, c.lastIndex, c.bitrate), c.range);
    }
}

TEST(CountIntoRange, AgreesWithTheLinearWalkOnRandomCases) {
    // The fixed seed repeats the same cases on every run with the same standard library, so a
    // failing case number can be looked up again.
    std::mt19937 random(20240611);
    // Draws in 64 bits, so that the callers can pass the full 32-bit range and do further
    // arithmetic before narrowing.
    const auto uniform = [&random](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    for (int i = 0; i < 4000; ++i) {
        // About one case in ten may have up to 32768 ranges; the others stay small. The lower
        // limits below -1 also bring in tables without ranges.
        const auto lastIndex =
            static_cast<std::int16_t>(uniform(0, 9) == 0 ? uniform(-3, 32767) : uniform(-2, 40));
        // At least 1, because a lastIndex of -1 would otherwise make the division by this number
        // below a division by zero.
        const std::int64_t ranges = std::max<std::int64_t>(lastIndex + 1, 1);
        std::int32_t width = 0;
        switch (uniform(0, 3)) {
        case 0:
            width = static_cast<std::int32_t>(uniform(-2000, 2000));
            break;
        case 1:
            width = static_cast<std::int32_t>(uniform(-5000000, 5000000));
            break;
        default: // near the widths whose last bounds just overflow
            // kMax / ranges is the largest width whose last bound still fits: for 10 ranges
            // 214748364 gives 2147483640, while one more gives 2147483650. The clamp is needed for
            // a single range, where kMax + 3 would not fit the width. About one in five is negated
            // to overflow downwards.
            width = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(kMax / ranges + uniform(-3, 3), kMin, kMax) *
                (uniform(0, 4) == 0 ? -1 : 1));
            break;
        }
        double min = static_cast<double>(uniform(-3000000, 3000000));
        // A half puts the bounds between whole bitrates, where rounding the minimum would change
        // the answer.
        if (uniform(0, 3) == 0) {
            min += 0.5;
        }
        std::int64_t bitrate = 0;
        if (uniform(0, 2) == 0) {
            bitrate = uniform(kMin, kMax);
        } else { // on or beside a bound
            // The upper limit includes the number of ranges itself, so the top of the last range
            // is tried as well as the bottoms.
            const std::int64_t k = uniform(0, ranges);
            bitrate = static_cast<std::int64_t>(min) + k * width + uniform(-1, 1);
        }
        // A bound near an overflowing width can lie outside 32 bits, so it is moved to the nearest
        // bitrate that can exist.
        const auto b = static_cast<std::int32_t>(std::clamp<std::int64_t>(bitrate, kMin, kMax));
        SCOPED_TRACE(::testing::Message() << "case " << i << ": min " << min << " width " << width
                                          << " R " << lastIndex << " bitrate " << b);
        // Stops at the first disagreement, whose inputs the trace above prints, instead of listing
        // up to 4000 of them.
        ASSERT_EQ(Counted(min, width, lastIndex, b), LinearRange(min, width, lastIndex, b));
    }
}

} // namespace
