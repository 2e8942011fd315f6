// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace realmedia {

// The head of one data packet. Object version 0 has 12 bytes: version, length, stream number,
// timestamp, packet group, flags. Object version 1 has 13: after the timestamp a 16-bit ASM rule
// and the 8-bit ASM flags, which hold the keyframe bit.
struct PacketHead {
    std::uint64_t offset = 0; // 0-based file offset of the head
    std::uint16_t objectVersion = 0;
    std::uint16_t length = 0;    // bytes 2-3, the packet's length with its head
    std::int32_t packetSize = 0; // how far the scan moves on to the next head
    std::int16_t stream = 0;
    std::int32_t timestamp = 0; // milliseconds
    std::uint8_t flags = 0;     // 0x02 keyframe, 0x01 reliable
    // The packet group byte (version 0) or the ASM rule (version 1): which substream of a
    // multi-rate stream the packet belongs to. 0 when the file ends before it.
    std::uint16_t group = 0;
};

inline constexpr std::uint8_t kKeyframeFlag = 0x02;

// The bytes the scan needs of every head: version, length, stream number, timestamp.
inline constexpr std::size_t kPacketHeadCore = 10;

// How many bytes the head of a packet of this object version has.
constexpr std::size_t PacketHeadBytes(std::uint16_t objectVersion) {
    return objectVersion == 1 ? 13 : 12;
}

// The longest packet head: object version 1, with the ASM flags.
inline constexpr std::size_t kLongestPacketHead = PacketHeadBytes(1);

// Decodes a head from the available bytes at offset, at least kPacketHeadCore of them; the flags
// stay 0 when the file ends before them. packetSize is the 32-bit number of bytes 0-3 (object
// version x 65,536 + length), except for object version 1, whose packets are length bytes long.
// Inline, with the fields read straight from their bytes: it runs for every packet of a walk.
// Every field of head is written, one by one, so that a walk decodes into the head it hands on
// rather than copying a whole head just written field by field (which stalls the copy's loads).
inline void DecodePacketHead(const std::uint8_t* bytes, std::size_t available, std::uint64_t offset,
                             PacketHead& head) {
    const auto be32 = [](const std::uint8_t* b) {
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
               (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    };
    head.offset = offset;
    const std::uint32_t first = be32(bytes);
    const auto version = static_cast<std::uint16_t>(first >> 16);
    const auto length = static_cast<std::uint16_t>(first);
    head.objectVersion = version;
    head.length = length;
    head.packetSize = version == 1 ? length : static_cast<std::int32_t>(first);
    head.stream = static_cast<std::int16_t>((bytes[4] << 8) | bytes[5]);
    head.timestamp = static_cast<std::int32_t>(be32(bytes + 6));
    head.flags = 0;
    head.group = 0;
    const std::size_t flagsAt = PacketHeadBytes(version) - 1;
    if (available > flagsAt) {
        head.flags = bytes[flagsAt];
        head.group = version == 1 ? static_cast<std::uint16_t>((bytes[10] << 8) | bytes[11])
                                  : std::uint16_t{bytes[10]};
    }
}

inline PacketHead DecodePacketHead(const std::uint8_t* bytes, std::size_t available,
                                   std::uint64_t offset) {
    PacketHead head;
    DecodePacketHead(bytes, available, offset, head);
    return head;
}

} // namespace realmedia
