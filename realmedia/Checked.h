// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Error.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

// Integer arithmetic whose result must fit its type: every sum, product and narrowing that the
// program's 16-bit and 32-bit fields go through is done here, and a result out of range is the
// overflow error naming what was being computed.
namespace realmedia {

template <std::integral T>
T CheckedAdd(T a, T b, std::string_view what) {
    T result;
    if (__builtin_add_overflow(a, b, &result)) {
        throw Error(ErrorKind::Overflow, what);
    }
    return result;
}

template <std::integral T>
T CheckedMul(T a, T b, std::string_view what) {
    T result;
    if (__builtin_mul_overflow(a, b, &result)) {
        throw Error(ErrorKind::Overflow, what);
    }
    return result;
}

template <std::integral To, std::integral From>
To CheckedNarrow(From value, std::string_view what) {
    if (!std::in_range<To>(value)) {
        throw Error(ErrorKind::Overflow, what);
    }
    return static_cast<To>(value);
}

// The same bits read with the other signedness of the same width: a format field that is stored
// unsigned and held signed, or the other way round (stream numbers, offsets). Never a narrowing.
template <std::integral To, std::integral From>
requires(sizeof(To) == sizeof(From)) constexpr To SameBits(From value) {
    return static_cast<To>(value);
}

// value clamped into To's range: for a figure that is shown or drawn, where the largest value
// stands for every larger one.
template <std::integral To, std::integral From>
constexpr To Saturate(From value) {
    if (std::cmp_less(value, std::numeric_limits<To>::min())) {
        return std::numeric_limits<To>::min();
    }
    if (std::cmp_greater(value, std::numeric_limits<To>::max())) {
        return std::numeric_limits<To>::max();
    }
    return static_cast<To>(value);
}

// A double rounded half to even into T; NaN and values out of T's range are the overflow error.
template <std::integral T>
T RoundToInteger(double value, std::string_view what) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
        throw Error(ErrorKind::Overflow, what);
    }
    return static_cast<T>(rounded);
}

// Fix (truncation toward zero) of a double into T, with the same range rule.
template <std::integral T>
T TruncateToInteger(double value, std::string_view what) {
    const double truncated = std::trunc(value);
    if (!(truncated >= static_cast<double>(std::numeric_limits<T>::min()) &&
          truncated <= static_cast<double>(std::numeric_limits<T>::max()))) {
        throw Error(ErrorKind::Overflow, what);
    }
    return static_cast<T>(truncated);
}

// A window's length as every measurement counts it: the whole seconds that --window, the
// windows' spin boxes and the analysis take (a 16-bit count), in milliseconds. The one place
// seconds become milliseconds; any 16-bit count fits.
constexpr std::int32_t WindowMs(std::int16_t seconds) {
    static_assert(std::numeric_limits<std::int16_t>::max() * 1000LL <=
                  std::numeric_limits<std::int32_t>::max());
    return std::int32_t{seconds} * 1000;
}

} // namespace realmedia
