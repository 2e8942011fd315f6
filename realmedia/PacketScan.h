// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <string>

// The packet walk of a DATA chunk that survives damage: it yields every sound packet and every
// damaged byte range, in file order. A head that cannot be a packet's starts a damaged range;
// the walk then searches forward for the next plausible head that another plausible head follows
// (or that ends exactly where the DATA chunk or the file ends, or before an INDX chunk), and goes
// on there. DataWalk walks the chunks of a file with it; the check tallies what it yields, the
// measurement measures it, and a repair keeps the sound packets.
//
//     realmedia::PacketScan scan(file, {dataAt + 18, dataEnd, packetCount, &declared, durationMs});
//     realmedia::ScanItem item;
//     while (scan.Next(item)) {
//         if (item.kind == realmedia::ScanItem::Kind::Packet) { ... item.head ... }
//         else { ... item.from, item.to, item.fault ... }
//     }
//     // scan.Ended() says why it stopped, scan.End() where.
//
// The search reads from the file's forward buffer and passes over runs of zero bytes a word at a
// time, so a damaged stretch costs about what reading it costs. Memory is constant.
namespace realmedia {

// One bit per stream number: the streams the MDPR chunks declare.
using StreamSet = std::bitset<65536>;

// Why a head cannot be a packet's.
enum class HeadFault {
    None,
    Version, // object version other than 0 or 1
    Length,  // a length shorter than the head
    Stream,  // a stream number no MDPR chunk declares
};

// "a packet head with object version 7", ...: for the check's messages.
std::string FaultText(const PacketHead& head, HeadFault fault);

struct ScanSetup {
    std::uint64_t packetsAt = 0;       // 0-based offset of the first packet head
    std::uint64_t dataEnd = 0;         // where the DATA chunk's size says it ends
    std::uint64_t declaredPackets = 0; // the DATA chunk's packet count
    // The declared streams; nullptr when there are none to hold the packets against.
    const StreamSet* declared = nullptr;
    // The announced duration (ms): with the highest timestamp so far, it bounds the timestamps
    // a plausible head may have, 60 s more.
    std::int64_t durationMs = 0;
    // A stop request, looked at once per block the search for a head reads: when it holds
    // anything but 0 the search gives up as if no head followed. The caller looks at it too,
    // after each item, and ends the walk.
    const std::atomic<int>* stop = nullptr;
};

struct ScanItem {
    enum class Kind { Packet, Damage };
    Kind kind = Kind::Packet;
    // Packet: the sound packet, its offset, size (length), stream, timestamp, flags and object
    // version. Damage: the head that could not be a packet's.
    PacketHead head;
    HeadFault fault = HeadFault::None; // Damage: why
    std::uint64_t from = 0;            // Damage: the range [from, to); to is where the walk goes
    std::uint64_t to = 0;              // on, or the file size when no sound head follows
};

class PacketScan {
public:
    // How far past the later of the announced duration and the highest timestamp so far a head
    // found by the search may lie.
    static constexpr std::int64_t kResyncTimestampSlackMs = 60000;

    enum class Ended {
        No,
        FileEnd,      // the walk reached the end of the file at a packet boundary
        CutHead,      // the file ends inside a packet head before the count is reached
        CutPacket,    // the file ends inside a packet before the count is reached
        AfterPackets, // the count is reached and the DATA chunk's end, or no head follows
        Lost,         // a damaged range reaches the end of the file
        Padding,      // before the count is reached, the chunk ends in zero padding (below)
    };

    // Zero padding after the last packet, which ends the chunk as its end does: the DATA chunk's
    // size reaches at most this many bytes past the packet, and every byte of the file from the
    // packet's end to the chunk's end (or to the end of the file, when it comes first) is zero;
    // or, past the chunk's end, at most this many zero bytes end the file. ffmpeg's muxer
    // writes a size 18 bytes past its last packet and 8 zero bytes after it.
    static constexpr std::uint64_t kPaddingBytes = 18;

    PacketScan(FileReader& file, const ScanSetup& setup);

    // The next packet or damaged range; false when the walk has ended. Inline for the common
    // case, a sound packet inside the file: forced, as the walks that call it are several.
    [[gnu::always_inline]] bool Next(ScanItem& item) {
        const std::uint64_t at = m_at;
        if (m_ended == Ended::No && !m_lost && at < m_file.Size() &&
            (static_cast<std::uint64_t>(m_found) < m_setup.declaredPackets ||
             at < m_setup.dataEnd)) {
            std::size_t available = 0;
            if (const std::uint8_t* bytes = ViewPacketHead(m_file, at, available)) {
                // Into the item: NextOther writes the whole item for anything but a packet.
                PacketHead& head = item.head;
                DecodePacketHead(bytes, available, at, head);
                if (available >= PacketHeadBytes(head.objectVersion) &&
                    FaultOf(head) == HeadFault::None && head.length <= m_file.Size() - at) {
                    ++m_found;
                    m_maxTimestamp = std::max(m_maxTimestamp, head.timestamp);
                    m_at = at + head.length;
                    m_file.Prefetch(m_at); // the next head, while this packet is worked on
                    item.kind = ScanItem::Kind::Packet;
                    item.fault = HeadFault::None;
                    return true;
                }
            }
        }
        return NextOther(item);
    }

    Ended Stopped() const { return m_ended; }
    // Where the walk stopped: after the last packet, or at the head that began a lost range.
    // While it walks: where it looks for the next head.
    std::uint64_t End() const { return m_at; }
    std::int64_t Packets() const { return m_found; }

private:
    HeadFault FaultOf(const PacketHead& head) const {
        if (head.objectVersion > 1) {
            return HeadFault::Version;
        }
        if (head.length < PacketHeadBytes(head.objectVersion)) {
            return HeadFault::Length;
        }
        if (m_setup.declared != nullptr &&
            !m_setup.declared->test(static_cast<std::uint16_t>(head.stream))) {
            return HeadFault::Stream;
        }
        return HeadFault::None;
    }
    // Next for all but a sound packet: the end of the walk, or a damaged range.
    bool NextOther(ScanItem& item);
    // A head the walk may resume at: sound, with a timestamp that fits the file.
    bool Plausible(const PacketHead& head) const {
        const std::int64_t horizon =
            std::max<std::int64_t>(m_setup.durationMs, m_maxTimestamp) + kResyncTimestampSlackMs;
        return FaultOf(head) == HeadFault::None && head.timestamp >= 0 && head.timestamp <= horizon;
    }
    std::uint64_t Resync(std::uint64_t from);
    // How many bytes from offset on zero padding would cover, by the sizes alone (above); 0
    // when the sizes allow none.
    std::size_t PaddingBytesAt(std::uint64_t offset) const;
    // Whether the bytes at offset, where no sound packet begins, are zero padding.
    bool PaddingAt(std::uint64_t offset);
    bool Stop(Ended why) {
        m_ended = why;
        return false;
    }

    FileReader& m_file;
    ScanSetup m_setup;
    std::uint64_t m_at;
    std::int64_t m_found = 0;
    std::int32_t m_maxTimestamp = 0;
    Ended m_ended = Ended::No;
    bool m_lost = false; // the range just yielded reaches the end of the file
};

} // namespace realmedia
