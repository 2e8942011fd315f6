// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ClockText.h"
#include "realmedia/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Pins the exact text of FormatClock and BinaryDigits at the edges of their ranges. Each test runs
// over a table or a short list, and SCOPED_TRACE names the input that failed.
struct ClockCase {
    std::int32_t ms;
    const char* text;
};

TEST(FormatClock, Table) {
    // For 3723004 the parts are 1 hour, 2 minutes, 3 seconds and 4 ms. Hours are not wrapped at 24
    // and may take three digits. The magnitude of INT32_MIN does not fit in 32 signed bits, so
    // negating it as an int32 would overflow.
    const ClockCase cases[] = {
        {0, "00:00:00.0"}, // 0 keeps its one digit, as every saved report has it
        {1, "00:00:00.001"},
        {7, "00:00:00.007"}, // 1 to 99 ms are padded to three digits
        {45, "00:00:00.045"},
        {99, "00:00:00.099"},
        {100, "00:00:00.100"},
        {999, "00:00:00.999"},
        {1000, "00:00:01.000"},
        {1050, "00:00:01.050"},
        {61000, "00:01:01.000"},
        {3599999, "00:59:59.999"},
        {3723004, "01:02:03.004"},
        {86400000, "24:00:00.000"},
        {90000000, "25:00:00.000"},
        {359999999, "99:59:59.999"},
        {360000000, "100:00:00.000"},
        {INT32_MAX, "596:31:23.647"},
        // A negative count is "-" and the text of its magnitude.
        {-1, "-00:00:00.001"},
        {-45, "-00:00:00.045"},
        {-1050, "-00:00:01.050"},
        {-3723004, "-01:02:03.004"},
        {-INT32_MAX, "-596:31:23.647"},
        {INT32_MIN, "-596:31:23.648"},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(realmedia::FormatClock(c.ms), c.text);
    }
}

TEST(BinaryDigits, FourDigitsForZeroToFifteen) {
    const char* const expected[] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                    "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};
    // The function takes decimal text, hence to_string; 5 gives "0101".
    for (int n = 0; n <= 15; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(realmedia::BinaryDigits(std::to_string(n)), expected[n]);
    }
}

TEST(BinaryDigits, SixteenOrMoreIsInvalidArgument) {
    // 16 is the first value that needs a fifth binary digit.
    for (const char* text : {"16", "17", "32767"}) {
        SCOPED_TRACE(text);
        try {
            realmedia::BinaryDigits(text);
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_EQ(error.Kind(), realmedia::ErrorKind::InvalidArgument);
        }
    }
}

} // namespace
