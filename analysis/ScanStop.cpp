// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Analysis.h"

#include "realmedia/Chunks.h"
#include "realmedia/DataWalk.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>

namespace analysis {

namespace {

// Whether the head at offset could begin another packet of the file's walk: inside a planned
// DATA chunk, whole, and sound.
bool SoundHeadAt(realmedia::FileReader& file, const realmedia::WalkPlan& plan,
                 std::uint64_t offset) {
    const bool inChunk = std::any_of(
        plan.chunks.begin(), plan.chunks.end(), [&](const realmedia::DataChunkPlan& chunk) {
            return offset >= chunk.at + realmedia::kDataHeadBytes && offset < chunk.end;
        });
    std::size_t available = 0;
    const std::uint8_t* bytes =
        inChunk ? realmedia::ViewPacketHead(file, offset, available) : nullptr;
    if (bytes == nullptr) {
        return false;
    }
    const realmedia::PacketHead head = realmedia::DecodePacketHead(bytes, available, offset);
    return head.objectVersion <= 1 && available >= realmedia::PacketHeadBytes(head.objectVersion) &&
           head.length >= realmedia::PacketHeadBytes(head.objectVersion) &&
           head.length <= file.Size() - offset &&
           (!plan.anyDeclared || plan.declared.test(static_cast<std::uint16_t>(head.stream)));
}

bool IsCut(realmedia::PacketScan::Ended ended) {
    using Ended = realmedia::PacketScan::Ended;
    return ended == Ended::CutHead || ended == Ended::CutPacket || ended == Ended::FileEnd;
}

} // namespace

std::string_view ReasonName(ScanStop::Reason reason) {
    switch (reason) {
    case ScanStop::Reason::Damaged:
        return "damaged";
    case ScanStop::Reason::Cut:
        return "cut";
    case ScanStop::Reason::Count:
        break;
    }
    return "count";
}

std::optional<ScanStop> FindScanStop(const realmedia::Input& input,
                                     const realmedia::ScanParams& params,
                                     const ScanExtent& extent) {
    realmedia::WalkPlan plan;
    {
        realmedia::FileReader header(input, 4096);
        plan = realmedia::PlanDataWalk(header);
        if (extent.packetsRead >= params.packetCount && extent.end <= header.Size() &&
            !SoundHeadAt(header, plan, extent.end)) {
            return std::nullopt; // the usual file: the count is reached where the packets end
        }
    }
    const bool counted = extent.packetsRead >= params.packetCount;
    realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
    // The analysis's heads again, beside the file's walk: the first of them that is not the
    // file's next sound packet is where the analysis left the packets.
    realmedia::FileReader heads(input, realmedia::kPacketScanBuffer);
    realmedia::DataWalk walk(file, plan);
    realmedia::ScanItem item;
    bool have = walk.Next(item);
    std::uint64_t stopAt = extent.end;
    bool left = false;
    bool leftCut = false; // the packet of the head it left at runs past the end of the file
    realmedia::WalkPacketHeads(heads, params.firstPacketPos, extent.packetsRead,
                               [&](const realmedia::PacketHead& head, std::int32_t) {
                                   if (!have || item.kind != realmedia::ScanItem::Kind::Packet ||
                                       item.head.offset != head.offset) {
                                       stopAt = head.offset;
                                       left = true;
                                       leftCut = static_cast<std::uint64_t>(head.packetSize) >
                                                 file.Size() - head.offset;
                                       return false;
                                   }
                                   have = walk.Next(item);
                                   return true;
                               });
    ScanStop stop;
    stop.offset = std::min(stopAt, file.Size());
    const bool walkEnded = !have;
    const bool damageNext = have && item.kind == realmedia::ScanItem::Kind::Damage;
    for (; have; have = walk.Next(item)) {
        if (item.kind == realmedia::ScanItem::Kind::Packet && item.head.offset >= stop.offset) {
            ++stop.packetsAfter;
        }
    }
    stop.packetsFound = walk.Packets();
    // The analysis counted the head of a packet the file ends inside, which the file's walk does
    // not; or the file ends inside its data, or before it.
    const bool cut = (leftCut && !walk.Whole() && stop.packetsAfter == 0) ||
                     (!damageNext && ((walkEnded && IsCut(walk.Stopped()) && !walk.Whole()) ||
                                      (plan.chunks.empty() && stop.offset >= file.Size())));
    // Damage next in the file's walk, or a head it does not take as a packet (the analysis walks
    // into the next chunk of a chain, say, or where no DATA chunk is).
    const bool damaged =
        damageNext || (left && (plan.chunks.empty() || !(walkEnded && walk.Whole())));
    // Otherwise the count: the announced count is reached and more packets follow, or the data
    // section ends whole short of it (whatever follows, an index say, is no damage of the data).
    stop.reason = ScanStop::Reason::Count;
    if (left || !counted) {
        if (cut) {
            stop.reason = ScanStop::Reason::Cut;
        } else if (damaged) {
            stop.reason = ScanStop::Reason::Damaged;
        }
    }
    stop.atChainedChunk =
        stop.reason == ScanStop::Reason::Damaged &&
        std::any_of(plan.chunks.begin() + (plan.chunks.empty() ? 0 : 1), plan.chunks.end(),
                    [&](const realmedia::DataChunkPlan& chunk) { return chunk.at == stop.offset; });
    if (stop.reason == ScanStop::Reason::Count && stop.packetsAfter == 0 &&
        stop.packetsFound >= params.packetCount) {
        return std::nullopt; // nothing beyond what the analysis walked
    }
    return stop;
}

} // namespace analysis
