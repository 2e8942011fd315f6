// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"

#include <cstdint>

namespace realmedia {

// The walk needs the first 10 bytes of a head (13 with the flags); the payloads in between are
// skipped, but packets are small enough that reading the file forward through a buffer this
// large beats seeking to every head.
inline constexpr std::size_t kPacketScanBuffer = std::size_t{256} * 1024;

// A view of the packet head at offset: kLongestPacketHead bytes, or as many as the file has left
// when it ends sooner; nullptr when that is less than kPacketHeadCore. available is set to the
// bytes viewed, for DecodePacketHead.
inline const std::uint8_t* ViewPacketHead(FileReader& file, std::uint64_t offset,
                                          std::size_t& available) {
    available = kLongestPacketHead;
    if (const std::uint8_t* bytes = file.View(offset, available)) {
        return bytes;
    }
    // Near the end of the file: the flags may be missing, the core fields may not.
    const std::uint64_t left = offset < file.Size() ? file.Size() - offset : 0;
    if (left < kPacketHeadCore) {
        return nullptr;
    }
    available = static_cast<std::size_t>(left);
    return file.View(offset, available);
}

// Walks the packet heads from the 1-based position firstPacketPos, at most packetCount of them,
// and hands each to visit(head, packetsRead); visit returns false to stop the walk there. The
// walk also ends where the file ends inside a head, or where a head would not move it forward.
// Returns false when visit stopped it. A template, so that the scan's loop stays a tight one.
template <typename Visit>
bool WalkPacketHeads(FileReader& file, std::int64_t firstPacketPos, std::int32_t packetCount,
                     Visit&& visit) {
    // 64-bit, so that files beyond 2 GiB (RealMedia's sizes allow 4 GiB) are walked to the end.
    std::int64_t readPos = firstPacketPos; // 1-based
    std::int32_t packetsRead = 0;
    while (packetsRead < packetCount && readPos >= 1) {
        const auto offset = static_cast<std::uint64_t>(readPos - 1);
        std::size_t available = 0;
        const std::uint8_t* bytes = ViewPacketHead(file, offset, available);
        if (bytes == nullptr) {
            break; // the file ends inside this head
        }
        const PacketHead head = DecodePacketHead(bytes, available, offset);
        if (head.packetSize <= 0) {
            break; // would read the same head again, or walk backwards
        }
        ++packetsRead;
        readPos += head.packetSize;
        if (!visit(head, packetsRead)) {
            return false;
        }
    }
    return true;
}

} // namespace realmedia
