// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every number that becomes text, and every text that becomes a number, goes through here, so
// that the report, the list lines, the labels and the saved file agree to the byte.
namespace realmedia {

// Plain decimal digits, "-" when negative, no grouping.
std::string DecimalText(std::int64_t value);
// The same digits appended to text.
void AppendDecimal(std::string& text, std::int64_t value);

// "0x" + upper-case hexadecimal digits of the 32-bit pattern, no leading zeros, + "h".
std::string OffsetText(std::int32_t value);

// Shortest general form with at most 7 significant digits (a single-precision value) or 15
// (a double), the decimal separator given; -0 is written "0".
std::string SingleText(float value, std::string_view decimalSeparator);
std::string DoubleText(double value, std::string_view decimalSeparator);

// Rounds to the given number of decimals, halves to the even neighbour.
double RoundHalfEven(double value, int decimals);

// A number typed into a text box: blanks or tabs around, an optional sign, digits with an
// optional fraction after the decimal separator, an optional exponent. Anything else is the
// type-mismatch error; a value beyond the double range is the overflow error.
// what names the box in the message ("the window size"), when given.
double ParseNumber(std::string_view text, std::string_view decimalSeparator,
                   std::string_view what = {});

// ParseNumber, then halves to even into a 16-bit integer (overflow error outside its range).
std::int16_t ParseInt16(std::string_view text, std::string_view decimalSeparator,
                        std::string_view what = {});

} // namespace realmedia
