// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// The subpacket layouts of RealVideo packet payloads, written byte by byte: for fixtures whose
// frames span packets or share one. The top two bits of the first byte name the layout; the
// numbers are 14-bit (bit 14 set) or 30-bit big-endian.
namespace rmwriter {

inline std::string SubpacketNumber(std::uint32_t value) {
    std::string out;
    if (value < 0x4000) {
        out += static_cast<char>(0x40 | (value >> 8));
        out += static_cast<char>(value & 0xFF);
    } else {
        out += static_cast<char>((value >> 24) & 0x3F);
        out += static_cast<char>((value >> 16) & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
        out += static_cast<char>(value & 0xFF);
    }
    return out;
}

// A whole frame: the rest of the packet.
inline std::string VideoWhole(const std::string& data) {
    return std::string("\x40\x01", 2) + data;
}
// A part of a frame of total bytes beginning at offset; the rest of the packet.
inline std::string VideoPart(int sequence, std::uint32_t total, std::uint32_t offset, int picture,
                             const std::string& data) {
    return std::string(1, '\x00') + static_cast<char>(sequence) + SubpacketNumber(total) +
           SubpacketNumber(offset) + static_cast<char>(picture) + data;
}
// The last part of a frame of total bytes: data.size() bytes to its end.
inline std::string VideoLast(int sequence, std::uint32_t total, int picture,
                             const std::string& data) {
    return std::string(1, '\x80') + static_cast<char>(sequence) + SubpacketNumber(total) +
           SubpacketNumber(static_cast<std::uint32_t>(data.size())) + static_cast<char>(picture) +
           data;
}
// One of several frames in a packet, with its own timestamp.
inline std::string VideoMultiple(std::uint32_t timestamp, int picture, const std::string& data) {
    return std::string(1, '\xC0') + SubpacketNumber(static_cast<std::uint32_t>(data.size())) +
           SubpacketNumber(timestamp) + static_cast<char>(picture) + data;
}

// Frame data of n bytes whose first byte is first (the picture type bits).
inline std::string FrameData(std::uint8_t first, std::size_t n) {
    std::string out(n, '\x11');
    if (n > 0) {
        out[0] = static_cast<char>(first);
    }
    return out;
}

// The first byte of an RV40 slice header of each type.
inline constexpr std::uint8_t kRv40I = 0x00;
inline constexpr std::uint8_t kRv40P = 0x40;
inline constexpr std::uint8_t kRv40B = 0x60;

} // namespace rmwriter
