// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ClockText.h"

#include "realmedia/Error.h"

#include <array>
#include <charconv>

namespace realmedia {

// Turns numbers into display text: a millisecond count into a clock, and a small decimal number
// into four binary digits. AppendClock builds its text in a fixed local buffer and appends it in
// one go, and FormatClock is the same work on a new string. BinaryDigits shares nothing with them;
// it parses and checks its input first and throws an Error before any digit is made.
void AppendClock(std::string& text, std::int32_t ms) {
    // In 64 bits so that the magnitude of the most negative count fits.
    const std::int64_t wide = ms;
    const std::int64_t magnitude = wide < 0 ? -wide : wide;
    const std::int64_t seconds = magnitude / 1000;
    // For 3723004 ms, seconds is 3723, hours 1, minutes 62 % 60 = 2 and rest 3, which gives
    // "01:02:03.004".
    const std::int64_t hours = seconds / 3600;
    const auto digit = [](std::int64_t value) { return static_cast<char>('0' + value); };
    // "-", up to three digits of hours (596 at most), then ":mm:ss.fff".
    std::array<char, 20> buffer{};
    char* out = buffer.data();
    if (wide < 0) {
        *out++ = '-';
    }
    if (hours < 10) {
        *out++ = '0';
    }
    // to_chars does not pad, hence the zero put before hours below 10.
    out = std::to_chars(out, buffer.data() + buffer.size(), hours).ptr;
    const std::int64_t minutes = seconds / 60 % 60;
    const std::int64_t rest = seconds % 60;
    *out++ = ':';
    *out++ = digit(minutes / 10);
    *out++ = digit(minutes % 10);
    *out++ = ':';
    *out++ = digit(rest / 10);
    *out++ = digit(rest % 10);
    *out++ = '.';
    if (magnitude == 0) {
        *out++ = '0'; // 0 keeps its one digit
    } else {
        // The last three digits, padded: 7 ms is "00:00:00.007", unpadded it would read 700 ms.
        const std::int64_t fraction = magnitude % 1000;
        *out++ = digit(fraction / 100);
        *out++ = digit(fraction / 10 % 10);
        *out++ = digit(fraction % 10);
    }
    text.append(buffer.data(), out);
}

std::string FormatClock(std::int32_t ms) {
    std::string text;
    AppendClock(text, ms);
    return text;
}

std::string BinaryDigits(std::string_view decimalText) {
    int value = -1;
    const auto result =
        std::from_chars(decimalText.data(), decimalText.data() + decimalText.size(), value);
    // The whole text must be used up, so "12a" fails here, as do an empty text and a number too
    // large for int. "-3" parses and is turned down by the range test below.
    if (result.ec != std::errc() || result.ptr != decimalText.data() + decimalText.size()) {
        throw Error(ErrorKind::TypeMismatch,
                    "\"" + std::string(decimalText) + "\" is not a whole number");
    }
    if (value < 0 || value > 15) {
        throw Error(ErrorKind::InvalidArgument,
                    std::string(decimalText) + " does not fit in four binary digits");
    }
    std::string digits(4, '0');
    for (int bit = 0; bit < 4; ++bit) {
        if (value & (1 << bit)) {
            // Bit 0 belongs at the right end, index 3. For 10, bits 1 and 3 set indexes 2 and 0:
            // "1010".
            digits[static_cast<std::size_t>(3 - bit)] = '1';
        }
    }
    return digits;
}

} // namespace realmedia
