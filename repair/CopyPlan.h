// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"
#include "realmedia/FormatWriter.h"
#include "realmedia/PacketHead.h"

#include <cstdint>
#include <string>
#include <vector>

namespace realmedia {
class FileReader;
}

// What a mended copy holds, planned while the check walks the original: the header chunks as
// they are but for the fields the copy must change, one DATA chunk of every kept packet, an
// index rebuilt from the kept keyframes, and the metadata at the end.
//
// The fields of the header a copy changes, each only where its value is wrong for the copy:
// the properties chunk's packet count, index offset and data offset; the file header's count
// of headers when it counted DATA or INDX chunks that the copy has another number of; the
// durations (of the file, and of each stream with kept packets) only when the copy dropped
// packets, to what the kept packets reach; a maximum packet size (of the file, of a stream)
// only where a kept packet is larger. Everything else stays as the producer wrote it.
namespace repair {

// Bytes [from, to) of the original.
struct Span {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// The copy, part by part, in the order it is written.
struct CopyPlan {
    std::string header;         // the header chunks as written, patched
    std::string dataHead;       // the DATA chunk's 18-byte head
    std::vector<Span> packets;  // runs of whole kept packets of the original, in order
    std::string index;          // the INDX chunks
    std::vector<Span> metadata; // the metadata section at the end, as it is
    std::uint64_t Size() const; // of the whole copy
};

// An index entry gets a keyframe at least this long after the entry before it.
inline constexpr std::int32_t kIndexSpacingMs = 1000;

// The copy's figures, for the report.
struct CopyFigures {
    std::int64_t packetsKept = 0;
    std::int64_t rangesDropped = 0;
    std::uint64_t bytesDropped = 0;
    std::vector<Span> rangesListed; // the first kListedRanges of them
    std::int64_t indexStreams = 0;
    std::int64_t indexEntries = 0;
    std::int64_t durationBefore = 0;
    std::int64_t durationAfter = 0;
    // Every field of the copy's header chunks, DATA head and index that differs from the
    // original, in file order; the rebuilt index is one change per INDX chunk.
    std::vector<realmedia::FieldChange> changes;
};

inline constexpr std::size_t kListedRanges = 1000;

// Collects the kept packets from the check's walk; Finish plans the copy. A copy cannot be
// planned when the header chunks do not lead to the DATA chunk by their sizes, or the copy
// would not fit RealMedia's 32-bit offsets: Finish then gives the reason instead.
class PlanBuilder : public integrity::PacketVisitor {
public:
    PlanBuilder();
    ~PlanBuilder() override;
    PlanBuilder(const PlanBuilder&) = delete;
    PlanBuilder& operator=(const PlanBuilder&) = delete;

    void DataChunk(std::uint64_t offset) override;
    void Packet(const realmedia::PacketHead& head) override;
    void Damaged(std::uint64_t from, std::uint64_t to) override;

    // Plans the copy of file, the original the walk went over; cut: the file ends inside its
    // packets. Returns the reason when there can be no copy (also when no whole packet is
    // left, as a copy would play nothing).
    std::string Finish(realmedia::FileReader& file, bool cut, CopyPlan& plan, CopyFigures& figures);

private:
    struct Stream;
    struct Entry {
        std::int32_t timestamp = 0;
        std::uint64_t offset = 0; // from the first packet's head
        std::uint32_t number = 0; // packets of all streams before it
    };
    Stream& StreamOf(std::int16_t number);

    bool m_dataFound = false;
    std::uint64_t m_dataAt = 0;
    std::vector<Span> m_spans;
    std::uint64_t m_bytes = 0; // of the kept packets, heads included
    std::int64_t m_count = 0;
    std::int64_t m_maxPayload = 0;
    std::int32_t m_maxTimestamp = 0;
    std::int16_t m_maxTimestampStream = 0;
    std::vector<Stream> m_streams;
    std::vector<std::uint32_t> m_streamIndex; // stream number -> m_streams
    std::int64_t m_ranges = 0;
    std::uint64_t m_droppedBytes = 0;
    std::vector<Span> m_listed;
};

// The metadata section at the end of the file (RMMD ... RMJE, and an ID3v1 tag after it, or
// the tag alone), where it lies after the kept packets: the ranges to copy, in file order.
std::vector<Span> TrailingMetadata(realmedia::FileReader& file, std::uint64_t packetsEnd);

} // namespace repair
