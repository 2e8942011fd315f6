// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/NumberText.h"

#include "realmedia/Checked.h"
#include "realmedia/Error.h"

#include <array>
#include <charconv>
#include <cmath>

namespace realmedia {

// Turns numbers into text and typed text back into numbers through std::to_chars and
// std::from_chars, so the process locale has no say in the result; the caller passes the decimal
// separator instead. On the way out, digits go into a fixed local buffer and are copied on, with
// the point replaced by that separator. On the way in, the text is checked character by character
// and rebuilt with a plain point before conversion, and failures are thrown as Error. The
// functions share no state.
void AppendDecimal(std::string& text, std::int64_t value) {
    // The longest result, -9223372036854775808, has 20 characters, so to_chars cannot run out of
    // room and its error code is not looked at.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), result.ptr);
}

std::string DecimalText(std::int64_t value) {
    std::string text;
    AppendDecimal(text, value);
    return text;
}

std::string OffsetText(std::int32_t value) {
    std::array<char, 16> buffer{};
    // The unsigned cast gives the bit pattern instead of a minus sign: -1 becomes 0xFFFFFFFFh, and
    // 26 becomes 0x1Ah.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<std::uint32_t>(value), 16);
    std::string text = "0x";
    for (const char* p = buffer.data(); p != result.ptr; ++p) {
        text += (*p >= 'a' && *p <= 'f') ? static_cast<char>(*p - 'a' + 'A') : *p;
    }
    text += 'h';
    return text;
}

namespace {

std::string GeneralText(double value, int significantDigits, std::string_view decimalSeparator) {
    // Negative zero compares equal to 0 and so loses its sign here.
    if (value == 0) {
        return "0";
    }
    std::array<char, 64> buffer{};
    // Drops trailing zeros and turns to an exponent when the digits do not suffice: with 7 digits,
    // 1234567 stays as it is but 12345678 gives 1.234568e+07.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, significantDigits);
    std::string text;
    for (const char* p = buffer.data(); p != result.ptr; ++p) {
        if (*p == '.') {
            text += decimalSeparator;
        } else {
            text += *p;
        }
    }
    return text;
}

} // namespace

std::string SingleText(float value, std::string_view decimalSeparator) {
    // Seven digits hide the error that widening makes visible: 0.1f is 0.100000001490116 as a
    // double, yet gives 0.1.
    return GeneralText(static_cast<double>(value), 7, decimalSeparator);
}

std::string DoubleText(double value, std::string_view decimalSeparator) {
    return GeneralText(value, 15, decimalSeparator);
}

double RoundHalfEven(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // A value too large to scale comes back unrounded, as do infinity and NaN.
    if (!std::isfinite(scaled)) {
        return value;
    }
    // Halves go to even under the default rounding mode: 0.125 to 2 decimals scales to 12.5, then
    // 12, giving 0.12.
    return std::nearbyint(scaled) / scale;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// For a number that from_chars found out of range: is it too large rather than too small?
bool LeadsToOverflow(const std::string& plain) {
    const std::size_t e = plain.find('e');
    const std::string mantissa = plain.substr(0, e);
    long exponent = 0;
    if (e != std::string::npos) {
        const char* first = plain.data() + e + 1;
        if (*first == '+') {
            ++first;
        }
        const auto r = std::from_chars(first, plain.data() + plain.size(), exponent);
        if (r.ec == std::errc::result_out_of_range) {
            exponent = (*first == '-') ? -100000 : 100000;
        }
    }
    // The order of magnitude of the first significant digit decides.
    const std::size_t point = mantissa.find('.');
    const std::string integerPart = mantissa.substr(0, point);
    const std::size_t firstSignificant = integerPart.find_first_not_of("+-0");
    long magnitude = 0;
    if (firstSignificant != std::string::npos) {
        magnitude = static_cast<long>(integerPart.size() - firstSignificant);
    } else if (point != std::string::npos) {
        const std::size_t nonZero = mantissa.find_first_not_of('0', point + 1);
        magnitude = -static_cast<long>((nonZero == std::string::npos ? mantissa.size() : nonZero) -
                                       point - 1);
    }
    // For 0.001e400 the magnitude is -2, and -2 + 400 is positive: too large. A rough sum is
    // enough, as out-of-range values lie hundreds of powers of ten from 1.
    return magnitude + exponent > 0;
}

// "the window size "abc"" or just ""abc"".
std::string Quoted(std::string_view text, std::string_view what) {
    std::string quoted(what);
    if (!quoted.empty()) {
        quoted += ' ';
    }
    return quoted + "\"" + std::string(text) + "\"";
}

[[noreturn]] void NotANumber(std::string_view text, std::string_view what) {
    throw Error(ErrorKind::TypeMismatch, Quoted(text, what) + " is not a number");
}

} // namespace

double ParseNumber(std::string_view text, std::string_view decimalSeparator,
                   std::string_view what) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    const std::string_view body = text.substr(begin, end - begin);

    // Rebuilt in the C locale's form for strtod, after the syntax has been checked here.
    std::string plain;
    std::size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        plain += body[i++];
    }
    std::size_t digits = 0;
    while (i < body.size() && IsDigit(body[i])) {
        plain += body[i++];
        ++digits;
    }
    // An empty separator would match everywhere, so it means that no fraction is accepted.
    if (!decimalSeparator.empty() && body.substr(i, decimalSeparator.size()) == decimalSeparator) {
        i += decimalSeparator.size();
        plain += '.';
        while (i < body.size() && IsDigit(body[i])) {
            plain += body[i++];
            ++digits;
        }
    }
    // Counts digits on both sides of the separator, so "5." and ".5" pass with a point as
    // separator, but a lone sign or separator does not.
    if (digits == 0) {
        NotANumber(text, what);
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            plain += body[i++];
        }
        std::size_t exponentDigits = 0;
        while (i < body.size() && IsDigit(body[i])) {
            plain += body[i++];
            ++exponentDigits;
        }
        // from_chars would read "1e" as 1 and stop before the "e", and its end pointer is not
        // checked below.
        if (exponentDigits == 0) {
            NotANumber(text, what);
        }
    }
    if (i != body.size()) {
        NotANumber(text, what);
    }

    // from_chars ignores the process locale (the windows set one) and takes no leading "+".
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    if (*first == '+') {
        ++first;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    // value is not set in this case, so the text itself has to tell overflow from underflow.
    if (result.ec == std::errc::result_out_of_range) {
        if (LeadsToOverflow(plain)) {
            throw Error(ErrorKind::Overflow, "\"" + std::string(text) + "\" is too large a number");
        }
        return 0.0; // too small to tell from zero
    }
    return value;
}

std::int16_t ParseInt16(std::string_view text, std::string_view decimalSeparator,
                        std::string_view what) {
    const double value = ParseNumber(text, decimalSeparator, what);
    // Text that is no number has already thrown in ParseNumber; this message quotes the text as
    // typed, blanks included.
    return RoundToInteger<std::int16_t>(value, Quoted(text, what) + " is outside -32768 to 32767");
}

} // namespace realmedia
