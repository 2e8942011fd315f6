// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/FileReader.h"
#include "realmedia/PacketScan.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The one packet walk of a file: where its DATA chunks are, and a walk over their packets that
// resyncs past damage (PacketScan), chunk after chunk of a chain for as long as each is whole.
// The integrity check, the measurement, the plot and the analysis's account of where it stopped
// all count what this walk yields, so that they agree on which packets a file holds: a found
// packet is a whole packet with a sound head (object version 0 or 1, a length that holds its
// head, a declared stream) inside a DATA chunk the walk reaches.
//
//     realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
//     realmedia::DataWalk walk(file, realmedia::PlanDataWalk(file));
//     realmedia::ScanItem item;
//     while (walk.Next(item)) {
//         if (item.kind == realmedia::ScanItem::Kind::Packet) { ... item.head ... }
//         else { ... item.from, item.to: a damaged range ... }
//     }
namespace realmedia {

// One DATA chunk to walk.
struct DataChunkPlan {
    std::uint64_t at = 0;  // the chunk's head
    std::uint64_t end = 0; // where its size says it ends; the file size when that is unsound
    bool sizeSound = true; // false when its size is less than its own head
    std::uint32_t packetCount = 0;
};

struct WalkPlan {
    // The first DATA chunk and those its next-chunk offsets chain to; empty when the file has
    // no whole DATA head (or does not begin with ".RMF").
    std::vector<DataChunkPlan> chunks;
    // The streams the MDPR chunks declare; with none declared, every stream number is taken.
    StreamSet declared;
    bool anyDeclared = false;
    std::int64_t durationMs = 0; // the first properties chunk's duration, 0 without one
    bool hasProp = false;
};

// The plan of the file's walk, from its header chunks walked by their sizes: the first PROP
// chunk, the MDPR chunks' streams, and the DATA chunk where PROP puts it, else the one the
// chunk walk meets. Reads only the header; never throws for what the file holds.
WalkPlan PlanDataWalk(FileReader& file);

// The setup of the walk of one chunk of plan.
ScanSetup ChunkSetup(const WalkPlan& plan, const DataChunkPlan& chunk,
                     const std::atomic<int>* stop);

// Whether a chunk's walk ended with the chunk whole, so that the walk goes on into the next
// chunk of the chain: the file does not end inside the chunk before its count is reached, and
// the walk did not lose its way in a damaged range that runs to the end of the file.
bool ChunkWhole(const DataChunkPlan& chunk, PacketScan::Ended ended, std::uint64_t packetsEnd,
                std::int64_t packetsFound);

// The walk of every chunk of a plan, in file order. The reader is one of the file the plan was
// made of, and outlives the walk.
class DataWalk {
public:
    DataWalk(FileReader& file, const WalkPlan& plan, const std::atomic<int>* stop = nullptr);

    // The next packet or damaged range; false when the walk has ended. Inline for the common
    // case, a sound packet of the chunk under way.
    [[gnu::always_inline]] bool Next(ScanItem& item) {
        if (m_scan && m_scan->Next(item)) {
            return true;
        }
        return NextChunk(item);
    }

    // Sound packets found, over every chunk walked.
    std::int64_t Packets() const { return m_before + (m_scan ? m_scan->Packets() : 0); }
    // Why the walk of the last chunk walked ended, and where (see PacketScan); FileEnd and the
    // packets' offset when no chunk was walked.
    PacketScan::Ended Stopped() const { return m_ended; }
    std::uint64_t End() const { return m_end; }
    // Whether the walk reached the end of the last chunk it walked whole (see ChunkWhole).
    bool Whole() const { return m_whole; }

private:
    bool NextChunk(ScanItem& item);

    FileReader& m_file;
    const WalkPlan& m_plan;
    const std::atomic<int>* m_stop;
    std::size_t m_next = 0; // the chunk after the one under way
    std::optional<PacketScan> m_scan;
    std::int64_t m_before = 0; // packets of the chunks walked before the one under way
    PacketScan::Ended m_ended = PacketScan::Ended::FileEnd;
    std::uint64_t m_end = 0;
    bool m_whole = true;
};

} // namespace realmedia
