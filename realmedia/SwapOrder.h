// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace realmedia {

// RealMedia stores numbers most significant byte first; a field is read in the machine's order
// (first byte least significant) and turned into its value here. For a 16-bit field only the
// low 16 bits of asRead count. A first byte of 0x80 or more gives the two's-complement negative
// value of the field's width.
constexpr std::int32_t SwapOrder(std::int32_t asRead, bool sixteenBit) {
    const auto bits = static_cast<std::uint32_t>(asRead);
    if (sixteenBit) {
        const auto swapped =
            static_cast<std::uint16_t>(((bits & 0xFFu) << 8) | ((bits >> 8) & 0xFFu));
        return static_cast<std::int16_t>(swapped);
    }
    const std::uint32_t swapped =
        ((bits & 0xFFu) << 24) | ((bits & 0xFF00u) << 8) | ((bits >> 8) & 0xFF00u) | (bits >> 24);
    return static_cast<std::int32_t>(swapped);
}

// The value a field of bytes b[0..n) has "as read": first byte least significant.
constexpr std::int32_t AsRead(const std::uint8_t* b, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | b[i];
    }
    return static_cast<std::int32_t>(value);
}

} // namespace realmedia
