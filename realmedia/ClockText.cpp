// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ClockText.h"

#include "realmedia/Error.h"
#include "realmedia/NumberText.h"

#include <charconv>

namespace realmedia {

namespace {

std::string TwoDigits(std::int64_t value) {
    std::string text = value < 10 ? "0" : "";
    text += DecimalText(value);
    return text;
}

} // namespace

std::string FormatClock(std::int32_t ms) {
    // In 64 bits so that the magnitude of the most negative count fits.
    const std::int64_t wide = ms;
    const std::int64_t magnitude = wide < 0 ? -wide : wide;
    const std::string digits = DecimalText(magnitude);
    std::string fraction = digits.size() > 3 ? digits.substr(digits.size() - 3) : digits;
    if (magnitude != 0 && fraction.size() < 3) {
        // 7 ms is "00:00:00.007": unpadded it would read as 700 ms. 0 keeps its one digit.
        fraction.insert(0, 3 - fraction.size(), '0');
    }
    const std::int64_t s = magnitude / 1000;
    const std::int64_t h = s / 3600;
    const std::int64_t m = (s - 3600 * h) / 60;
    const std::int64_t c = s - 3600 * h - 60 * m;
    std::string text = wide < 0 ? "-" : "";
    text += TwoDigits(h);
    text += ':';
    text += TwoDigits(m);
    text += ':';
    text += TwoDigits(c);
    text += '.';
    text += fraction;
    return text;
}

std::string BinaryDigits(std::string_view decimalText) {
    int value = -1;
    const auto result =
        std::from_chars(decimalText.data(), decimalText.data() + decimalText.size(), value);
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
            digits[static_cast<std::size_t>(3 - bit)] = '1';
        }
    }
    return digits;
}

} // namespace realmedia
