// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/DataWalk.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/DataChain.h"

#include <optional>

namespace realmedia {

namespace {

// Plans and runs the walk over a file's packets. PlanDataWalk goes through the header chunks,
// picks the first DATA chunk and adds those chained to it; DataWalk then opens one PacketScan per
// planned chunk, with ChunkSetup's settings. When a scan runs out, NextChunk stores its results,
// and ChunkWhole decides whether the next chunk is opened or the walk ends there.
struct HeaderFound {
    std::optional<PropHeader> prop;
    std::optional<std::uint64_t> dataFoundAt;
};

// The header chunks by their sizes from offset 0, up to the DATA chunk: the first PROP chunk,
// the declared streams, and where a DATA chunk was met. The walk stops at a chunk smaller than
// a head or cut by the end of the file, and a chunk whose size runs past the DATA chunk that
// PROP names goes on at that DATA chunk.
HeaderFound WalkHeaderChunks(FileReader& file, WalkPlan& plan) {
    HeaderFound found;
    ChunkWalk walk(file);
    // Set only once PROP's data offset has been seen to hold a DATA identifier, so a wrong offset
    // cannot steer the walk.
    std::optional<std::uint64_t> knownData;
    while (true) {
        const std::uint64_t at = walk.At();
        if (knownData && at >= *knownData) {
            break;
        }
        const std::optional<ChunkHead> chunk = walk.Next();
        if (!chunk) {
            break;
        }
        // Tested before the size, so a DATA chunk is found even when its size is unusable.
        if (chunk->id == kDataId) {
            found.dataFoundAt = at;
            break;
        }
        if (chunk->size < kChunkHeadBytes) {
            break;
        }
        // The subtraction cannot wrap, as the test at the top of the loop leaves at below
        // *knownData. With DATA known at 500, a chunk at 400 of size 150 runs into it, since 150 >
        // 100.
        const bool intoData = knownData && chunk->size > *knownData - at;
        const bool cut = !intoData && walk.Cut(*chunk);
        if (chunk->id == kPropId && !found.prop) {
            ByteCursor in(file, at);
            found.prop = ReadProp(in);
            // The field is used as an unsigned 32-bit number, as it lies in the file.
            const auto offset = static_cast<std::uint32_t>(found.prop->dataOffset);
            if (offset != 0 && IdentifierAt(file, offset) == kDataId) {
                knownData = offset;
            }
        } else if (chunk->id == kMdprId) {
            ByteCursor in(file, at);
            const MdprHead mdpr = ReadMdprHead(in);
            plan.declared.set(mdpr.stream);
            plan.anyDeclared = true;
        }
        if (cut) {
            break;
        }
        if (intoData) {
            // Seek also clears the end state that Next() sets when the oversized chunk runs past
            // the end of the file too.
            walk.Seek(*knownData);
        }
    }
    return found;
}

} // namespace

WalkPlan PlanDataWalk(FileReader& file) {
    WalkPlan plan;
    if (IdentifierAt(file, 0) != kRmfId) {
        return plan;
    }
    const HeaderFound header = WalkHeaderChunks(file, plan);
    if (header.prop) {
        plan.hasProp = true;
        plan.durationMs = header.prop->duration;
    }
    DataChunkPlan first;
    const auto dataOffset = header.prop ? static_cast<std::uint32_t>(header.prop->dataOffset) : 0u;
    // PROP's offset comes first, but only when a DATA identifier lies there; otherwise the chunk
    // met by the walk is used.
    if (header.prop && dataOffset != 0 && IdentifierAt(file, dataOffset) == kDataId) {
        first.at = dataOffset;
    } else if (header.dataFoundAt) {
        first.at = *header.dataFoundAt;
    } else {
        return plan;
    }
    ByteCursor in(file, first.at);
    const DataHead head = ReadDataHead(in);
    if (!in.Whole()) {
        // The plan has no chunks then, but keeps the duration and the declared streams already
        // gathered.
        return plan;
    }
    first.packetCount = head.packetCount;
    if (head.chunk.size < kDataHeadBytes) {
        first.end = file.Size();
        first.sizeSound = false;
    } else {
        // Kept as the size gives it, even past the end of the file.
        first.end = first.at + head.chunk.size;
    }
    plan.chunks.push_back(first);
    const DataChain chain = ReadDataChain(file, first.at);
    // Entry 0 is the first chunk again, already planned above.
    for (std::size_t k = 1; k < chain.chunks.size(); ++k) {
        const DataHead& next = chain.chunks[k];
        plan.chunks.push_back({next.chunk.offset, PacketsEnd(next, file.Size()),
                               next.chunk.size >= kDataHeadBytes, next.packetCount});
    }
    return plan;
}

ScanSetup ChunkSetup(const WalkPlan& plan, const DataChunkPlan& chunk,
                     const std::atomic<int>* stop) {
    ScanSetup setup;
    setup.packetsAt = chunk.at + kDataHeadBytes;
    setup.dataEnd = chunk.end;
    setup.declaredPackets = chunk.packetCount;
    // This points at the plan's own set, not at a copy.
    setup.declared = plan.anyDeclared ? &plan.declared : nullptr;
    setup.durationMs = plan.durationMs;
    setup.stop = stop;
    return setup;
}

bool ChunkWhole(const DataChunkPlan& chunk, PacketScan::Ended ended, std::uint64_t packetsEnd,
                std::int64_t packetsFound) {
    using Ended = PacketScan::Ended;
    // The file ends in the chunk; not when the packets end where its size says, which makes a
    // short count the count's fault.
    const bool cut = (ended == Ended::FileEnd && !(chunk.sizeSound && packetsEnd == chunk.end)) ||
                     ended == Ended::CutHead || ended == Ended::CutPacket;
    // With a count of 100, a cut after 80 packets means the chunk is not whole; a cut after all
    // 100 does not matter.
    if (cut && packetsFound < static_cast<std::int64_t>(chunk.packetCount)) {
        return false;
    }
    return ended != Ended::Lost;
}

DataWalk::DataWalk(FileReader& file, const WalkPlan& plan, const std::atomic<int>* stop)
    : m_file(file), m_plan(plan), m_stop(stop),
      m_end(plan.chunks.empty() ? 0 : plan.chunks.front().at + kDataHeadBytes) {}

// Reached when no scan is open or the open one has nothing more to give. The loop goes round again
// for a chunk that yields no item at all, so that its results are stored like any other's.
bool DataWalk::NextChunk(ScanItem& item) {
    while (true) {
        // The results must be read before the reset destroys the scan. Its packets move into
        // m_before at the same time, so Packets() neither loses them nor counts them twice.
        if (m_scan) {
            // The chunk under way has ended.
            const DataChunkPlan& chunk = m_plan.chunks[m_next - 1];
            m_ended = m_scan->Stopped();
            m_end = m_scan->End();
            m_whole = ChunkWhole(chunk, m_ended, m_end, m_scan->Packets());
            m_before += m_scan->Packets();
            m_scan.reset();
            if (!m_whole) {
                // Skips all the chunks left, so this call and later ones return false.
                m_next = m_plan.chunks.size();
            }
        }
        if (m_next >= m_plan.chunks.size()) {
            return false;
        }
        // m_next now names the chunk after this one, which is why the code above looks up m_next -
        // 1.
        const DataChunkPlan& chunk = m_plan.chunks[m_next++];
        m_scan.emplace(m_file, ChunkSetup(m_plan, chunk, m_stop));
        if (m_scan->Next(item)) {
            return true;
        }
    }
}

} // namespace realmedia
