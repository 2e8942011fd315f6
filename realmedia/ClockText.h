// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace realmedia {

// Milliseconds as hh:mm:ss.fff, where fff is the last three digits of the count itself (so 0
// gives 00:00:00.0 and 1050 gives 00:00:01.050). Hours do not wrap. A negative count is "-" and
// the text of its magnitude.
std::string FormatClock(std::int32_t ms);

// FormatClock's text appended to text, without a string of its own: the scan writes one for
// every window it lists.
void AppendClock(std::string& text, std::int32_t ms);

// The decimal text of a number 0 to 15 as four binary digits, the bit of value 8 first. Other
// numbers are the invalid-argument error.
std::string BinaryDigits(std::string_view decimalText);

} // namespace realmedia
