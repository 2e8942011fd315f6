// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/DataWalk.h"
#include "realmedia/FileReader.h"
#include "realmedia/Input.h"
#include "realmedia/PacketHead.h"
#include "realmedia/PacketScan.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The walk of a large file on several threads. While the walk goes from the start, each of a
// few more threads walks a stretch further on: from the first head at or after its point where
// the walk could resume after damage, the sound packets that follow one another there, up to a
// head that is not sound, the end of the first DATA chunk, the next stretch's first head or a
// budget. It keeps each packet's head and what the packet's taker reads of its payload (the
// taker's prepare step). When the walk reaches a stretch's first head, the walk's own thread
// hands the stretch's packets on as the walk would have found them (the taker's replay step) and
// goes on after the stretch: reading the file and walking its heads, the larger part of the
// work, are done on the other threads.
//
// The result is the walk's alone, to the byte: whether a head before the chunk's end begins a
// sound packet depends on the file's bytes there, never on what the walk found before, so a walk
// that reaches a stretch's first head finds exactly the stretch's packets after it. A walk that
// passes that head by (damage before it led the walk elsewhere, or it was not a packet's head at
// all) drops the stretch and walks on alone.
namespace measure {

// Files below this size are walked on one thread: more threads would save less than they cost.
inline constexpr std::uint64_t kWalkAheadBytes = std::uint64_t{32} << 20;

// The most stretches, each on a thread of its own.
inline constexpr std::size_t kMostStretches = 3;

// Where the first stretch begins, as a share of the first DATA chunk, for 1, 2 and 3 stretches;
// the stretches share the rest equally. The walk's own thread does more for each packet (it
// hands on its own packets and the stretches'), so it walks the smaller part.
inline constexpr std::array<double, kMostStretches> kFirstStretchAt{0.44, 0.29, 0.21};

// The budget of the stretches together, in packets: beyond a stretch's share of it, the walk's
// own thread walks on alone.
inline constexpr std::size_t kAheadPackets = std::size_t{1} << 21;

// The packets a stretch from offset from to the end of the chunk holds, as many as the chunk's
// count says its bytes hold on average (and a few more), up to most; 0 when the count says
// nothing.
std::size_t ExpectedPackets(const realmedia::ScanSetup& chunk, std::uint64_t from,
                            std::size_t most);

// What a taker's prepare step gives for a packet it has no room for.
inline constexpr std::int32_t kEndStretch = -1;

// One packet of a stretch: its head without the offset (each packet begins where the one before
// it ends) and the word its taker's prepare step gave.
struct AheadPacket {
    std::int32_t timestamp = 0;
    std::uint16_t length = 0;
    std::uint16_t group = 0;
    std::int16_t stream = 0;
    std::uint8_t objectVersion = 0;
    std::uint8_t flags = 0;
    std::uint16_t word = 0;
};

// The stretches and their threads. The taker's prepare step is called on the thread of stretch
// k: taker.Reserve(k, packets) once, with the packets the stretch is expected to hold, then
// taker.Prepare(k, head, file) -> std::int32_t for each packet of the stretch in file order: the
// word to replay it with, 0 to 65,535, or kEndStretch to end the stretch before the packet (the
// taker's budget is spent). Both must touch nothing but what is kept for stretch k.
template <typename Taker>
class WalkAhead {
public:
    // Starts count stretches (at most kMostStretches) in the first chunk of plan; none when the
    // file has no DATA chunk.
    WalkAhead(const realmedia::Input& input, const realmedia::WalkPlan& plan, std::size_t count,
              const std::atomic<int>* stop, Taker& taker)
        : m_input(input), m_taker(taker) {
        count = std::min(count, kMostStretches);
        if (plan.chunks.empty() || count == 0) {
            return;
        }
        const realmedia::ScanSetup setup = realmedia::ChunkSetup(plan, plan.chunks.front(), stop);
        if (setup.dataEnd <= setup.packetsAt) {
            return;
        }
        const auto span = static_cast<double>(setup.dataEnd - setup.packetsAt);
        const double first = kFirstStretchAt[count - 1];
        for (std::size_t k = 0; k < count; ++k) {
            const double share =
                first + (1 - first) * static_cast<double>(k) / static_cast<double>(count);
            m_stretches[k].point = setup.packetsAt + static_cast<std::uint64_t>(span * share);
        }
        m_count = count;
        for (std::size_t k = 0; k < count; ++k) {
            try {
                m_stretches[k].thread = std::thread([this, setup, k] { Walk(k, setup); });
            } catch (...) {
                m_stretches[k].head.store(kNone,
                                          std::memory_order_release); // no thread: no stretch
            }
        }
    }
    ~WalkAhead() {
        for (Stretch& stretch : m_stretches) {
            Join(stretch, true);
        }
    }
    WalkAhead(const WalkAhead&) = delete;
    WalkAhead& operator=(const WalkAhead&) = delete;

    // The first offset at which the walk must call Reached: once its next head lies there or
    // further on.
    std::uint64_t Point() const { return m_count > 0 ? m_stretches[0].point : kNever; }

    // The walk's next head lies at or past Point(). Where it is a stretch's first head, each
    // packet of the stretch goes to packet(k, head, word), k the stretch, in order, and the walk
    // skips them, so often as it lands on the next stretch's first head. Gives the next point at
    // which to call again.
    template <typename Packet>
    std::uint64_t Reached(realmedia::DataWalk& walk, Packet&& packet) {
        while (m_next < m_count) {
            Stretch& stretch = m_stretches[m_next];
            const std::uint64_t next = walk.NextInFirstChunk();
            if (next < stretch.point) {
                return stretch.point;
            }
            // The stretch's thread reads and keeps faster than this one walks: waiting for it to
            // end its stretch is quicker than walking the rest here.
            Join(stretch, false);
            if (stretch.packets.empty() || next > stretch.from) {
                Drop(stretch); // passed by
                continue;
            }
            if (next < stretch.from) {
                return stretch.from; // not yet there
            }
            realmedia::PacketHead head;
            std::uint64_t offset = stretch.from;
            for (const AheadPacket& ahead : stretch.packets) {
                head.offset = offset;
                head.objectVersion = ahead.objectVersion;
                head.length = ahead.length;
                head.packetSize = ahead.length; // a sound packet's, of object version 0 or 1
                head.stream = ahead.stream;
                head.timestamp = ahead.timestamp;
                head.flags = ahead.flags;
                head.group = ahead.group;
                packet(m_next, std::as_const(head), ahead.word);
                offset += ahead.length;
            }
            walk.Skip(offset, static_cast<std::int64_t>(stretch.packets.size()),
                      stretch.maxTimestamp);
            Drop(stretch);
        }
        return kNever;
    }

private:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    // A stretch's first head before its thread has looked, and when there is none.
    static constexpr std::uint64_t kUnknown = 0;
    static constexpr std::uint64_t kNone = kNever;

    // Each on cache lines of its own: its thread writes its packets while the others read the
    // first heads.
    struct alignas(64) Stretch {
        std::uint64_t point = kNever; // where its thread looks for its first head
        std::atomic<std::uint64_t> head{kUnknown};
        std::atomic<bool> halt{false};
        // Written by its thread until it is joined, then read by the walk's.
        std::uint64_t from = 0;
        std::vector<AheadPacket> packets;
        std::int32_t maxTimestamp = 0;
        std::thread thread;
    };

    // halt: the stretch ends where its thread got to.
    static void Join(Stretch& stretch, bool halt) {
        if (stretch.thread.joinable()) {
            stretch.halt.store(halt, std::memory_order_relaxed);
            stretch.thread.join();
        }
    }
    void Drop(Stretch& stretch) {
        stretch.packets.clear();
        stretch.packets.shrink_to_fit();
        ++m_next;
    }

    // On the thread of stretch k. Any failure (a read error, memory) ends the stretch where it
    // got to: the walk's own thread meets the same file after it.
    void Walk(std::size_t k, realmedia::ScanSetup setup) noexcept {
        Stretch& stretch = m_stretches[k];
        // The stretch ends at the next one's first head, once that is known.
        std::atomic<std::uint64_t>* const nextHead =
            k + 1 < m_count ? &m_stretches[k + 1].head : nullptr;
        std::uint64_t limit = nextHead != nullptr ? m_stretches[k + 1].point : kNever;
        std::uint64_t from = kNone;
        try {
            realmedia::FileReader file(m_input, realmedia::kPacketScanBuffer);
            from = realmedia::PacketScan(file, setup).FindHead(stretch.point);
            if (from >= setup.dataEnd) {
                from = kNone;
            }
            stretch.head.store(from, std::memory_order_release);
            if (from == kNone) {
                return;
            }
            // Memory made once: a vector that grows pays for each new page again, and with
            // other threads of the process at work the page faults cost more than the copies.
            const std::size_t budget = kAheadPackets / m_count;
            const std::size_t expected = ExpectedPackets(setup, from, budget);
            stretch.packets.reserve(expected);
            m_taker.Reserve(k, expected);
            // With no count to reach, the scan yields the sound packets before the chunk's end
            // and stops at anything else.
            setup.packetsAt = from;
            setup.declaredPackets = 0;
            realmedia::PacketScan scan(file, setup);
            realmedia::ScanItem item;
            stretch.from = from;
            while (scan.Next(item) && item.kind == realmedia::ScanItem::Kind::Packet) {
                if (stretch.packets.size() % 1024 == 0 &&
                    (stretch.halt.load(std::memory_order_relaxed) ||
                     (setup.stop != nullptr && setup.stop->load(std::memory_order_relaxed) != 0) ||
                     stretch.packets.size() >= budget)) {
                    break;
                }
                const realmedia::PacketHead& head = item.head;
                const std::int32_t word = m_taker.Prepare(k, head, file);
                if (word < 0) {
                    break;
                }
                stretch.packets.push_back({head.timestamp, head.length, head.group, head.stream,
                                           static_cast<std::uint8_t>(head.objectVersion),
                                           head.flags, static_cast<std::uint16_t>(word)});
                stretch.maxTimestamp = std::max(stretch.maxTimestamp, head.timestamp);
                const std::uint64_t next = scan.End();
                if (next >= limit) [[unlikely]] {
                    const std::uint64_t nextFrom = nextHead->load(std::memory_order_acquire);
                    if (nextFrom == kNone) {
                        limit = kNever;
                    } else if (nextFrom != kUnknown) {
                        if (next >= nextFrom) {
                            break; // the next stretch goes on from here (or passed it by)
                        }
                        limit = nextFrom;
                    }
                }
            }
        } catch (...) {
            // Keeps the packets walked so far.
            if (from == kNone) {
                stretch.head.store(kNone, std::memory_order_release);
            }
        }
    }

    const realmedia::Input& m_input;
    Taker& m_taker;
    std::array<Stretch, kMostStretches> m_stretches;
    std::size_t m_count = 0;
    std::size_t m_next = 0; // the first stretch the walk has not reached
};

} // namespace measure
