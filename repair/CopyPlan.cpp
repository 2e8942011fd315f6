// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/CopyPlan.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/FileReader.h"
#include "realmedia/Metadata.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace repair {

namespace {

constexpr std::size_t kDataHead = realmedia::kDataHeadBytes;
constexpr std::size_t kIndexHead = realmedia::kIndexHeadBytes;
constexpr std::size_t kIndexEntry = realmedia::kIndexEntryBytes;
constexpr std::uint64_t kLargestHeader = 64 << 20;
constexpr std::uint64_t kLargestCopy = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kNoStream = 0xFFFF;
constexpr std::size_t kMaxStreams = 65535;

// Where the fields the copy sets lie in their chunks.
constexpr std::size_t kPropSize = 50;
constexpr std::size_t kPropMaxPacket = 18;
constexpr std::size_t kPropAvgPacket = 22;
constexpr std::size_t kPropPackets = 26;
constexpr std::size_t kPropDuration = 30;
constexpr std::size_t kPropIndexOffset = 38;
constexpr std::size_t kPropDataOffset = 42;
constexpr std::size_t kMdprDuration = 36;

void Put32(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
}

void Append16(std::string& bytes, std::uint64_t value) {
    bytes += static_cast<char>((value >> 8) & 0xFF);
    bytes += static_cast<char>(value & 0xFF);
}

void Append32(std::string& bytes, std::uint64_t value) {
    Append16(bytes, value >> 16);
    Append16(bytes, value);
}

} // namespace

struct PlanBuilder::Stream {
    std::int16_t number = 0;
    bool seen = false;
    std::int32_t lastTimestamp = 0;
    std::int32_t minTimestamp = 0;
    std::int32_t maxTimestamp = 0;
    std::int64_t steps = 0; // changes of timestamp from one packet of the stream to the next
    std::vector<Entry> entries;
};

std::uint64_t CopyPlan::Size() const {
    std::uint64_t size = header.size() + dataHead.size() + index.size();
    for (const Span& span : packets) {
        size += span.to - span.from;
    }
    for (const Span& span : metadata) {
        size += span.to - span.from;
    }
    return size;
}

PlanBuilder::PlanBuilder() : m_streamIndex(65536, kNoStream) {}
PlanBuilder::~PlanBuilder() = default;

void PlanBuilder::DataChunk(std::uint64_t offset) {
    m_dataFound = true;
    m_dataAt = offset;
}

PlanBuilder::Stream& PlanBuilder::StreamOf(std::int16_t number) {
    std::uint16_t& k = m_streamIndex[static_cast<std::uint16_t>(number)];
    if (k == kNoStream && m_streams.size() < kMaxStreams) {
        k = realmedia::CheckedNarrow<std::uint16_t>(m_streams.size(), "stream count");
        m_streams.push_back({});
        m_streams.back().number = number;
    }
    return m_streams[k];
}

void PlanBuilder::Packet(const realmedia::PacketHead& head) {
    const std::uint64_t end = head.offset + head.length;
    if (!m_spans.empty() && m_spans.back().to == head.offset) {
        m_spans.back().to = end;
    } else {
        m_spans.push_back({head.offset, end});
    }
    Stream& s = StreamOf(head.stream);
    if (!s.seen) {
        s.seen = true;
        s.minTimestamp = s.maxTimestamp = head.timestamp;
    } else if (head.timestamp != s.lastTimestamp) {
        ++s.steps;
    }
    s.lastTimestamp = head.timestamp;
    s.minTimestamp = std::min(s.minTimestamp, head.timestamp);
    s.maxTimestamp = std::max(s.maxTimestamp, head.timestamp);
    if ((head.flags & realmedia::kKeyframeFlag) != 0 &&
        (s.entries.empty() ||
         static_cast<std::int64_t>(head.timestamp) >=
             static_cast<std::int64_t>(s.entries.back().timestamp) + kIndexSpacingMs)) {
        s.entries.push_back(
            {head.timestamp, m_bytes,
             realmedia::CheckedNarrow<std::uint32_t>(m_count, "the number of packets")});
    }
    if (m_count == 0 || head.timestamp > m_maxTimestamp) {
        m_maxTimestamp = head.timestamp;
        m_maxTimestampStream = head.stream;
    }
    const auto payload = static_cast<std::int64_t>(head.length) -
                         static_cast<std::int64_t>(realmedia::PacketHeadBytes(head.objectVersion));
    m_maxPayload = std::max(m_maxPayload, payload);
    m_payloadBytes += static_cast<std::uint64_t>(std::max<std::int64_t>(payload, 0));
    m_bytes += head.length;
    ++m_count;
}

void PlanBuilder::Damaged(std::uint64_t from, std::uint64_t to) {
    ++m_ranges;
    m_droppedBytes += to - from;
    if (m_listed.size() < kListedRanges) {
        m_listed.push_back({from, to});
    }
}

std::string PlanBuilder::Finish(realmedia::FileReader& file, CopyPlan& plan, CopyFigures& figures) {
    if (!m_dataFound) {
        return "the file has no DATA chunk";
    }
    if (m_dataAt > kLargestHeader) {
        return "the header chunks are larger than 64 MiB";
    }
    // The header chunks, walked by their sizes, must end where the DATA chunk begins.
    std::optional<std::uint64_t> prop;
    std::vector<std::uint64_t> mdprs;
    realmedia::ChunkWalk walk(file);
    while (true) {
        const std::optional<realmedia::ChunkHead> chunk = walk.Next();
        if (chunk && chunk->offset == m_dataAt) {
            break;
        }
        if (!chunk || chunk->size < realmedia::kChunkHeadBytes || chunk->End() > m_dataAt) {
            return "the header chunks' sizes do not lead to the DATA chunk";
        }
        if (chunk->id == realmedia::kPropId && !prop) {
            if (chunk->size < kPropSize) {
                return "the properties chunk is shorter than its fields";
            }
            prop = chunk->offset;
        } else if (chunk->id == realmedia::kMdprId && chunk->size >= realmedia::kMdprFixedBytes) {
            mdprs.push_back(chunk->offset);
        }
    }
    if (!prop) {
        return "no properties chunk among the header chunks";
    }
    std::string header(static_cast<std::size_t>(m_dataAt), '\0');
    if (file.ReadAt(0, reinterpret_cast<std::uint8_t*>(header.data()), header.size()) !=
        header.size()) {
        return "the file ends inside its header chunks";
    }
    const std::uint64_t packetsEnd = m_spans.empty() ? m_dataAt + kDataHead : m_spans.back().to;

    // Duration: the largest kept timestamp and one mean step of its stream, when the announced
    // one lies further from that timestamp than the check allows; the step is kept within that
    // allowance, so that the copy's check agrees.
    realmedia::ByteCursor fields = realmedia::CursorOver(header);
    fields.Seek(*prop);
    const std::int32_t announced = realmedia::ReadProp(fields).duration;
    std::int64_t step = 0;
    if (m_count > 0) {
        const Stream& s =
            m_streams[m_streamIndex[static_cast<std::uint16_t>(m_maxTimestampStream)]];
        if (s.steps > 0) {
            step = (static_cast<std::int64_t>(s.maxTimestamp) - s.minTimestamp) / s.steps;
        }
    }
    const std::int64_t tolerance = integrity::DurationToleranceMs(announced);
    const std::int64_t computed =
        m_maxTimestamp + std::min(step, integrity::DurationToleranceMs(0));
    const bool setDuration =
        std::abs(static_cast<std::int64_t>(announced) - m_maxTimestamp) > tolerance;
    const std::int64_t duration = setDuration ? computed : announced;

    // The index: one chunk per stream with packets, by stream number.
    std::vector<const Stream*> streams;
    for (const Stream& s : m_streams) {
        streams.push_back(&s);
    }
    std::sort(streams.begin(), streams.end(), [](const Stream* a, const Stream* b) {
        return static_cast<std::uint16_t>(a->number) < static_cast<std::uint16_t>(b->number);
    });
    std::uint64_t indexBytes = 0;
    std::int64_t entries = 0;
    for (const Stream* s : streams) {
        indexBytes += kIndexHead + kIndexEntry * s->entries.size();
        entries += static_cast<std::int64_t>(s->entries.size());
    }
    plan.metadata = TrailingMetadata(file, packetsEnd);
    std::uint64_t metadataBytes = 0;
    for (const Span& span : plan.metadata) {
        metadataBytes += span.to - span.from;
    }
    const std::uint64_t dataStart = header.size();
    const std::uint64_t indexStart = dataStart + kDataHead + m_bytes;
    if (indexStart + indexBytes + metadataBytes > kLargestCopy) {
        return "the copy would be larger than the 4 GiB a RealMedia file can address";
    }
    std::string index;
    index.reserve(static_cast<std::size_t>(indexBytes));
    std::uint64_t chunkAt = indexStart;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const Stream& s = *streams[k];
        const std::uint64_t size = kIndexHead + kIndexEntry * s.entries.size();
        index += "INDX";
        Append32(index, size);
        Append16(index, 0);
        Append32(index, s.entries.size());
        Append16(index, static_cast<std::uint16_t>(s.number));
        Append32(index, k + 1 < streams.size() ? chunkAt + size : 0);
        for (const Entry& e : s.entries) {
            Append16(index, 0);
            Append32(index, static_cast<std::uint32_t>(e.timestamp));
            Append32(index, dataStart + kDataHead + e.offset);
            Append32(index, e.number);
        }
        chunkAt += size;
    }

    Put32(header, *prop + kPropMaxPacket, static_cast<std::uint64_t>(m_maxPayload));
    Put32(header, *prop + kPropAvgPacket,
          m_count > 0 ? m_payloadBytes / static_cast<std::uint64_t>(m_count) : 0);
    Put32(header, *prop + kPropPackets, static_cast<std::uint64_t>(m_count));
    Put32(header, *prop + kPropDuration, static_cast<std::uint64_t>(duration));
    Put32(header, *prop + kPropIndexOffset, streams.empty() ? 0 : indexStart);
    Put32(header, *prop + kPropDataOffset, dataStart);
    for (const std::uint64_t mdpr : mdprs) {
        fields.Seek(mdpr);
        if (realmedia::ReadMdprHead(fields).duration > static_cast<std::uint64_t>(duration)) {
            Put32(header, mdpr + kMdprDuration, static_cast<std::uint64_t>(duration));
        }
    }

    plan.header = std::move(header);
    plan.dataHead = "DATA";
    Append32(plan.dataHead, kDataHead + m_bytes);
    Append16(plan.dataHead, 0);
    Append32(plan.dataHead, static_cast<std::uint64_t>(m_count));
    Append32(plan.dataHead, 0);
    plan.packets = m_spans;
    plan.index = std::move(index);

    figures.packetsKept = m_count;
    figures.rangesDropped = m_ranges;
    figures.bytesDropped = m_droppedBytes;
    figures.rangesListed = m_listed;
    figures.indexStreams = static_cast<std::int64_t>(streams.size());
    figures.indexEntries = entries;
    figures.durationBefore = announced;
    figures.durationAfter = duration;
    return {};
}

std::vector<Span> TrailingMetadata(realmedia::FileReader& file, std::uint64_t packetsEnd) {
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    std::vector<Span> found;
    const std::uint64_t size = file.Size();
    if (trailer.metadata && trailer.metadata->begin >= packetsEnd &&
        trailer.metadata->begin < trailer.metadata->end && trailer.metadata->end <= size) {
        found.push_back({trailer.metadata->begin, trailer.metadata->end});
    }
    if (trailer.id3 && trailer.id3Offset >= packetsEnd && trailer.id3Offset + 128 <= size) {
        if (!found.empty() && found.back().to == trailer.id3Offset) {
            found.back().to = trailer.id3Offset + 128;
        } else {
            found.push_back({trailer.id3Offset, trailer.id3Offset + 128});
        }
    }
    return found;
}

} // namespace repair
