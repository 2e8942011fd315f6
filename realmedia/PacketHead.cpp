// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/PacketHead.h"

#include "realmedia/SwapOrder.h"

namespace realmedia {

// Fills a PacketHead from raw bytes, version and length high byte first; the object version then
// decides how packetSize is taken and where the flags lie.
PacketHead DecodePacketHead(const std::uint8_t* bytes, std::size_t available,
                            std::uint64_t offset) {
    PacketHead head;
    head.offset = offset;
    head.objectVersion = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    head.length = static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
    head.packetSize = head.objectVersion == 1 ? head.length : SwapOrder(AsRead(bytes, 4), false);
    head.stream = static_cast<std::int16_t>(SwapOrder(AsRead(bytes + 4, 2), true));
    head.timestamp = SwapOrder(AsRead(bytes + 6, 4), false);
    const std::size_t flagsAt = PacketHeadBytes(head.objectVersion) - 1;
    // The flags end the head, at index 11 or, for version 1, 12; a version 1 head cut to 12 bytes
    // keeps 0.
    if (available > flagsAt) {
        head.flags = bytes[flagsAt];
    }
    return head;
}

} // namespace realmedia
