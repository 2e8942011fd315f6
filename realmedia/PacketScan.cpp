// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/PacketScan.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Chunks.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace realmedia {

namespace {

// A head and the head of the packet after it, however long that packet is.
constexpr std::size_t kResyncReach = 0xFFFF + kLongestPacketHead;

std::uint32_t IdentifierIn(const std::uint8_t* bytes, std::size_t available, std::uint64_t at) {
    ByteCursor in(std::span<const std::uint8_t>(bytes, available), at);
    const std::uint32_t id = in.Identifier();
    return in.Whole() ? id : 0;
}

// The first byte at or after i that is not zero, or end.
std::size_t NonZeroFrom(const std::uint8_t* block, std::size_t i, std::size_t end) {
    std::uint64_t word = 0;
    while (i + sizeof word <= end) {
        std::memcpy(&word, block + i, sizeof word);
        if (word != 0) {
            break;
        }
        i += sizeof word;
    }
    while (i < end && block[i] == 0) {
        ++i;
    }
    return i;
}

bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

} // namespace

std::string FaultText(const PacketHead& head, HeadFault fault) {
    if (fault == HeadFault::Version) {
        return "a packet head with object version " + std::to_string(head.objectVersion);
    }
    if (fault == HeadFault::Length) {
        return "a packet head with length " + std::to_string(head.length) +
               ", shorter than its head";
    }
    return "a packet head for stream " + std::to_string(static_cast<std::uint16_t>(head.stream)) +
           ", which no MDPR chunk declares";
}

PacketScan::PacketScan(FileReader& file, const ScanSetup& setup)
    : m_file(file), m_setup(setup), m_at(setup.packetsAt) {}

bool PacketScan::NextOther(ScanItem& item) {
    if (m_ended != Ended::No) {
        return false;
    }
    if (m_lost) {
        return Stop(Ended::Lost);
    }
    const std::uint64_t size = m_file.Size();
    const std::uint64_t at = m_at;
    if (at >= size) {
        return Stop(Ended::FileEnd);
    }
    const bool counted = static_cast<std::uint64_t>(m_found) >= m_setup.declaredPackets;
    if (counted && at >= m_setup.dataEnd) {
        return Stop(Ended::AfterPackets);
    }
    std::size_t available = 0;
    const std::uint8_t* bytes = ViewPacketHead(m_file, at, available);
    if (bytes == nullptr) {
        return Stop(counted         ? Ended::AfterPackets
                    : PaddingAt(at) ? Ended::Padding
                                    : Ended::CutHead);
    }
    const PacketHead head = DecodePacketHead(bytes, available, at);
    if (available < PacketHeadBytes(head.objectVersion)) {
        return Stop(counted         ? Ended::AfterPackets
                    : PaddingAt(at) ? Ended::Padding
                                    : Ended::CutHead);
    }
    if (const HeadFault fault = FaultOf(head); fault != HeadFault::None) {
        if (counted || at >= m_setup.dataEnd || IdentifierIn(bytes, available, at) == kIndxId) {
            return Stop(Ended::AfterPackets);
        }
        if (PaddingAt(at)) {
            return Stop(Ended::Padding);
        }
        const std::uint64_t resume = Resync(at + 1);
        item = {ScanItem::Kind::Damage, head, fault, at, resume};
        if (resume >= size) {
            m_lost = true; // the walk ends at the bad head
        } else {
            m_at = resume;
        }
        return true;
    }
    if (head.length > size - at) {
        return Stop(counted ? Ended::AfterPackets : Ended::CutPacket);
    }
    ++m_found;
    m_maxTimestamp = std::max(m_maxTimestamp, head.timestamp);
    m_at = at + head.length;
    item = {ScanItem::Kind::Packet, head, HeadFault::None, 0, 0};
    return true;
}

std::size_t PacketScan::PaddingBytesAt(std::uint64_t offset) const {
    const std::uint64_t dataEnd = m_setup.dataEnd;
    const std::uint64_t end = dataEnd > offset ? std::min(m_file.Size(), dataEnd) : m_file.Size();
    if (offset >= end || dataEnd > offset + kPaddingBytes || end - offset > kPaddingBytes) {
        return 0;
    }
    return static_cast<std::size_t>(end - offset);
}

bool PacketScan::PaddingAt(std::uint64_t offset) {
    const std::size_t count = PaddingBytesAt(offset);
    const std::uint8_t* bytes = count == 0 ? nullptr : m_file.View(offset, count);
    return bytes != nullptr && AllZero(bytes, count);
}

// The next offset from `from` on where a plausible head is followed by another (or by the end of
// the DATA chunk or of the file, or by an INDX chunk); the file size when there is none. Each
// block of the forward buffer is searched in memory: a head is tried only where its first bytes
// allow object version 0 or 1 and a length of 12 or more, and a run of zero bytes, which allows
// neither, is passed over a word at a time.
std::uint64_t PacketScan::Resync(std::uint64_t from) {
    const std::uint64_t size = m_file.Size();
    // Zero padding lies no further than this before the end of the DATA chunk or of the file.
    const std::uint64_t paddingEnd = std::min(size, m_setup.dataEnd);
    const std::uint64_t paddingFrom = paddingEnd - std::min(paddingEnd, kPaddingBytes);
    std::uint64_t q = from;
    while (q + kPacketHeadCore <= size) {
        if (m_setup.stop != nullptr && m_setup.stop->load(std::memory_order_relaxed) != 0) {
            return size;
        }
        const auto span =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - q, kPacketScanBuffer));
        const std::uint8_t* block = m_file.View(q, span);
        if (block == nullptr) {
            return size; // the file shrank while it was read
        }
        // Positions whose follower lies in the block too: all of them when the block reaches the
        // end of the file, else those a whole packet's reach before the block's end.
        const bool toEnd = q + span == size;
        const std::size_t last = toEnd ? span - kPacketHeadCore : span - kResyncReach;
        for (std::size_t i = 0; i <= last; ++i) {
            if (block[i] != 0 || block[i + 1] > 1) {
                continue; // object version 2 or more
            }
            if (block[i + 2] == 0 && block[i + 3] < 12) {
                if (block[i + 3] == 0) {
                    // Lengths stay 0 up to three bytes before the next byte that is not zero.
                    const std::size_t k = NonZeroFrom(block, i + 2, span);
                    i = std::max(i, k - 3 - 1);
                }
                continue; // shorter than any head
            }
            const std::size_t available = std::min<std::size_t>(kLongestPacketHead, span - i);
            const PacketHead head = DecodePacketHead(block + i, available, q + i);
            if (!Plausible(head)) {
                continue;
            }
            const std::uint64_t next = q + i + head.length;
            if (next == size || next == m_setup.dataEnd) {
                return q + i;
            }
            // The follower: zero padding, a plausible head (which begins with a zero byte) or an
            // INDX chunk.
            const std::size_t off = i + head.length;
            if (next >= paddingFrom) {
                if (const std::size_t padding = PaddingBytesAt(next);
                    padding > 0 && padding <= span - std::min(off, span) &&
                    AllZero(block + off, padding)) {
                    return q + i;
                }
            }
            if (off + 4 > span) {
                continue;
            }
            const std::uint8_t* follower = block + off;
            const std::size_t followerBytes = std::min<std::size_t>(kLongestPacketHead, span - off);
            if (follower[0] == 'I') {
                if (IdentifierIn(follower, followerBytes, next) == kIndxId) {
                    return q + i;
                }
            } else if (followerBytes >= kPacketHeadCore && follower[0] == 0 && follower[1] <= 1 &&
                       Plausible(DecodePacketHead(follower, followerBytes, next))) {
                return q + i;
            }
        }
        q += last + 1;
    }
    return size;
}

} // namespace realmedia
