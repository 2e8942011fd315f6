// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/StreamMeasure.h"
#include "realmedia/DataWalk.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"
#include "realmedia/StreamLayouts.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// The measurement of a whole file on its one packet walk (realmedia/DataWalk): every sound
// packet the check counts, and the damaged ranges the walk steps over.
namespace measure {

// A damaged range of the data, [from, to) in bytes as the walk steps over it, with the
// timestamps of the last sound packet before it and of the first after it (of any stream).
struct Gap {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::optional<std::int32_t> afterMs;  // none when no packet comes before it
    std::optional<std::int32_t> beforeMs; // none when no packet follows it

    bool operator==(const Gap&) const = default;
};

// Gaps listed; the count goes on past them.
inline constexpr std::size_t kListedGaps = 1000;

// Collects the gaps of a walk, item by item in walk order.
class GapList {
public:
    void Damaged(std::uint64_t from, std::uint64_t to);
    // Inline: it runs for every packet of the walk.
    void Packet(std::int32_t timestamp) {
        m_last = timestamp;
        if (m_waiting) {
            Arrived(timestamp);
        }
    }

    const std::vector<Gap>& Gaps() const { return m_gaps; }
    std::int64_t Count() const { return m_count; }

private:
    void Arrived(std::int32_t timestamp);

    std::vector<Gap> m_gaps;
    std::int64_t m_count = 0;
    std::optional<std::int32_t> m_last;
    std::size_t m_waitingFrom = 0; // the first listed gap without its packet after
    bool m_waiting = false;
};

// How a walk of the file ended.
struct WalkEnd {
    std::int64_t packets = 0; // the sound packets walked, as the check counts them
    bool whole = true;        // it reached the end of the data (realmedia::DataWalk::Whole)

    bool operator==(const WalkEnd&) const = default;
};

// What the measurement of a file gives.
struct FileFigures {
    std::vector<StreamFigures> streams; // ordered by stream number
    std::vector<Gap> gaps;              // the first kListedGaps
    std::int64_t gapsCount = 0;
    WalkEnd end;

    bool operator==(const FileFigures&) const = default;
};

// One item of a walk: a sound packet to gaps and to packet(head), or packet(head, file) with the
// walk's reader, a damaged range to gaps.
template <typename OnPacket>
[[gnu::always_inline]] inline void HandOn(const realmedia::ScanItem& item, GapList& gaps,
                                          OnPacket& packet, realmedia::FileReader& file) {
    if (item.kind == realmedia::ScanItem::Kind::Packet) {
        gaps.Packet(item.head.timestamp);
        if constexpr (std::is_invocable_v<OnPacket, const realmedia::PacketHead&,
                                          realmedia::FileReader&>) {
            packet(item.head, file); // for one that reads the payload too
        } else {
            packet(item.head);
        }
    } else {
        gaps.Damaged(item.from, item.to);
    }
}

// Walks the file's packets (realmedia::DataWalk on the plan of its header) and hands every
// sound packet to packet(head), or packet(head, file) with the walk's reader, whose View of the
// packet's bytes costs no read of its own (until the next packet), in file order, and every damaged
// range to gaps. A stop request (stop holding anything but 0) ends the walk within 1024 packets.
// Throws the file errors. A template, so that the loop stays a tight one.
template <typename OnPacket>
WalkEnd WalkFile(const realmedia::Input& input, GapList& gaps, OnPacket&& packet,
                 const std::atomic<int>* stop = nullptr) {
    realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
    const realmedia::WalkPlan plan = realmedia::PlanDataWalk(file);
    realmedia::DataWalk walk(file, plan, stop);
    realmedia::ScanItem item;
    std::uint32_t items = 0;
    while (walk.Next(item)) {
        HandOn(item, gaps, packet, file);
        if (++items % 1024 == 0 && stop != nullptr && stop->load(std::memory_order_relaxed) != 0) {
            break;
        }
    }
    return {walk.Packets(), walk.Whole()};
}

// Sees every packet of the walk after the measurer, for figures measured in the same walk; file
// is the walk's reader, to view the packet's payload with.
class PacketTap {
public:
    virtual ~PacketTap() = default;
    virtual void Packet(const realmedia::PacketHead& head, realmedia::FileReader& file) = 0;
};

// Measures every stream of the input on its packet walk, with windows of windowMs for
// the peak bitrates; multiRate gives the substreams of multi-rate streams, as
// StreamMeasurer::SetSubstreams takes them. tap, when given, sees every packet too.
struct MultiRateStream {
    std::int16_t stream = 0;
    std::vector<std::uint16_t> ruleSubstreams;
    std::size_t count = 0;
};
FileFigures MeasureFile(const realmedia::Input& input, std::int32_t windowMs,
                        const std::vector<MultiRateStream>& multiRate,
                        const std::atomic<int>* stop = nullptr, PacketTap* tap = nullptr);

// The multi-rate streams of a file's MDPR chunks, in their order, from their tables decoded
// once (tables.Of(i) is streams[i]'s).
std::vector<MultiRateStream> MultiRateStreamsOf(const std::vector<realmedia::MdprHeader>& streams,
                                                const realmedia::MultiRateTables& tables);

// The measurer of MeasureFile, and its figures after the walk.
StreamMeasurer MeasurerFor(std::int32_t windowMs, const std::vector<MultiRateStream>& multiRate);
FileFigures FiguresOf(const StreamMeasurer& measurer, const GapList& gaps, WalkEnd end);

// MeasureFile with tap.Packet(head, file) for every packet: a template, so that the tap's work
// inlines into the walk's loop (the default JSON run's frames, buffer and scan ride on it).
//
// The walk is on one thread. Stretches of the file walked ahead on more threads, their packets
// handed on in order, were measured on a 677 MB file in JSON, page cache warm: 0.84-0.91 x the
// wall time on 4 processors for 1.5-1.9 x the CPU time, 1.35-1.64 x the wall time and 1.55 x the
// CPU time on 2, and slower everywhere on a loaded machine; a run over several files reads each
// on one thread and gains nothing. Not worth their cost.
template <typename Tap>
FileFigures MeasureFileWith(const realmedia::Input& input, std::int32_t windowMs,
                            const std::vector<MultiRateStream>& multiRate,
                            const std::atomic<int>* stop, Tap& tap) {
    StreamMeasurer measurer = MeasurerFor(windowMs, multiRate);
    GapList gaps;
    const WalkEnd end = WalkFile(
        input, gaps,
        [&](const realmedia::PacketHead& head, realmedia::FileReader& file) {
            measurer.Add(head);
            tap.Packet(head, file);
        },
        stop);
    return FiguresOf(measurer, gaps, end);
}

} // namespace measure
