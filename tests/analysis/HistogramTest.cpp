// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Histogram.h"
#include "realmedia/Error.h"
#include "tests/analysis/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using analysis::SetHistogramScale;
using analysis::WindowBar;
using realmedia::ErrorKind;

// A height is twice the average bitrate, and a width is twice the whole windows in the duration,
// plus one: 60000 ms at 1 second gives 2 * 60 + 1 = 121, and 60999 ms at 2 seconds gives 30.4995,
// cut to 30, so 61. The error rows break several rules at once, so they fix the order of the
// checks as well as their limits.
TEST(SetHistogramScale, ValuesAndTheOrderOfItsErrors) {
    struct Case {
        const char* name;
        std::int32_t avg, durationMs;
        std::int16_t windowSize;
        float height, width;
        std::optional<ErrorKind> error;
        const char* detailHas = ""; // which check failed, when several could
    };
    const Case cases[] = {
        {"a minute with 1-second windows", 500000, 60000, 1, 1000000, 121, {}},
        {"2-second windows", 500000, 60000, 2, 1000000, 61, {}},
        {"the fraction is cut", 300000, 60999, 2, 600000, 61, {}},
        {"duration 0", 500000, 0, 1, 1000000, 1, {}},
        {"32 seconds still fit", 1, 64000, 32, 2, 5, {}},
        {"the largest bitrate", 1073741823, 1000, 1, 2147483646.0f, 3, {}},
        {"bitrate doubled overflows first", 1073741824, 1073741824, 33, 0, 0, ErrorKind::Overflow,
         "bitrate"},
        {"then the duration", 500000, 1073741824, 0, 0, 0, ErrorKind::Overflow, "duration"},
        {"then the window length", 500000, 60000, 33, 0, 0, ErrorKind::Overflow, "window"},
        {"a negative window length overflows as well", 500000, 60000, -33, 0, 0,
         ErrorKind::Overflow, "window"},
        {"the division last", 500000, 60000, 0, 0, 0, ErrorKind::DivisionByZero, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const analysis::HistogramScale scale =
                SetHistogramScale(c.avg, c.durationMs, c.windowSize);
            // A row that expects an error but returns a scale stops here, so its zero height and
            // width are not compared.
            ASSERT_FALSE(c.error) << "no error";
            EXPECT_EQ(scale.height, c.height);
            EXPECT_EQ(scale.width, c.width);
        } catch (const realmedia::Error& e) {
            ASSERT_TRUE(c.error) << e.what();
            EXPECT_EQ(e.Kind(), *c.error) << e.what();
            // The three overflow checks share one kind, so the detail text has to tell which of
            // them fired first.
            EXPECT_NE(e.Detail().find(c.detailHas), std::string::npos) << e.what();
        }
    }
}

// The top is the height less the whole part of the bitrate: 1000000 - 250000 = 750000 for
// 250000.7. Nothing is clamped, so 3000000 ends at -2000000.
TEST(WindowBar, StandsAtTwiceItsNumberAndIsCutToWholeBits) {
    struct Case {
        std::int32_t barNumber;
        float bitrate, height;
        float x, top;
    };
    const Case cases[] = {
        {1, 250000.7f, 1000000, 2, 750000}, // the list shows 250001, the bar 250000
        {59, 200000, 1000000, 118, 800000},
        {3, 0, 1000000, 6, 1000000},
        {2, 3000000, 1000000, 4, -2000000}, // above the top edge: cut off by the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barNumber);
        const analysis::BarLine bar = WindowBar(c.barNumber, c.bitrate, c.height);
        EXPECT_EQ(bar.x, c.x);
        EXPECT_EQ(bar.bottom, c.height);
        EXPECT_EQ(bar.top, c.top);
    }
    // Twice 1073741824 is 2147483648, one more than a signed 32-bit number holds.
    EXPECT_THROW(WindowBar(1073741824, 1, 1), realmedia::Error);
}

// A minute of frames every 40 ms: 59 windows are listed (the 60th is still open at the end), so
// the bars stand at x = 2 to 118 of a scale 121 wide.
TEST(WindowBar, OneMinuteOfFrames) {
    const auto sink =
        analysis_test::ScanBuilt(analysis_test::VideoFile(analysis_test::Frames(0, 59960, 40)));
    const analysis::HistogramScale scale = SetHistogramScale(500000, 60000, 1);
    EXPECT_EQ(scale.width, 121);
    ASSERT_EQ(sink.windows.size(), 59u);
    for (std::size_t i = 0; i < sink.windows.size(); ++i) {
        const analysis::WindowLine& w = sink.windows[i].line;
        const analysis::BarLine bar = WindowBar(w.barNumber, w.bitrate, scale.height);
        EXPECT_EQ(bar.x, static_cast<float>(2 * (i + 1)));
        // The first window holds 27 frames of 8000 bits and the later ones 25, hence 216000 and
        // then 200000 below the scale's height of 2 * 500000.
        EXPECT_EQ(bar.top, 1000000.0f - (i == 0 ? 216000.0f : 200000.0f));
    }
}

} // namespace
