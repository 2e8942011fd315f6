// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/CopyPlan.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/DataChain.h"
#include "realmedia/FileReader.h"
#include "realmedia/Metadata.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace repair {

namespace {

// Short names for the format's sizes. The offset arithmetic in Finish and the bytes it writes must
// use the same ones, since each index entry's position is computed from them.
constexpr std::size_t kDataHead = realmedia::kDataHeadBytes;
constexpr std::size_t kIndexHead = realmedia::kIndexHeadBytes;
constexpr std::size_t kIndexEntry = realmedia::kIndexEntryBytes;
// Bounds the header chunks that Finish reads into memory in one piece; it is compared with the
// DATA chunk's offset before the buffer is allocated.
constexpr std::uint64_t kLargestHeader = 64 << 20;
// The largest value a 32-bit offset field holds. Keeping the whole copy within it lets Finish
// narrow offsets and sizes without a check at each cast.
constexpr std::uint64_t kLargestCopy = std::numeric_limits<std::uint32_t>::max();
// Every one of the 65,536 stream numbers may have packets, so a place in m_streams needs more
// than 16 bits beside the mark of none.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

namespace f = realmedia::field;
using realmedia::FieldChange;

// How many INDX chunks an index chain walk follows at most, one per stream number.
constexpr std::size_t kMaxIndexChunks = 65536;

// The INDX chunks of the original, from the properties chunk's index offset along the chain.
std::vector<realmedia::IndexHead> IndexChain(realmedia::FileReader& file, std::uint64_t at) {
    std::vector<realmedia::IndexHead> chain;
    // An offset of 0 means there is no further chunk. The count limit bounds the walk as well,
    // however long the chain is.
    while (at != 0 && chain.size() < kMaxIndexChunks) {
        realmedia::ByteCursor in(file, at);
        const realmedia::IndexHead head = realmedia::ReadIndexHead(in);
        // A chunk that is cut short or is not an INDX chunk ends the walk, and the chunks found
        // before it are still returned.
        if (!in.Whole() || head.chunk.id != realmedia::kIndxId) {
            break;
        }
        chain.push_back(head);
        // Offsets must strictly grow, so no chunk can be visited twice.
        if (head.nextIndex <= at) {
            break; // a chain that goes back is not followed round
        }
        at = head.nextIndex;
    }
    return chain;
}

// The count of headers the copy keeps: the producer's own when it counts the header chunks
// alone, or with one DATA and one INDX chunk (as most do); when it counted the original's DATA
// chunks or INDX chunks one by one, the same count of the copy's.
std::uint32_t HeaderCount(std::uint32_t announced, std::uint64_t headers, std::uint64_t data,
                          std::uint64_t indexBefore, std::uint64_t indexAfter) {
    // The first match wins, so the order of the tests matters. With 5 headers, 3 DATA chunks and 2
    // INDX chunks before and after, an announced 5, 6 or 7 is kept, 9 becomes 7, 8 becomes 6 and
    // 10 becomes 8. A count that fits none of these is returned unchanged.
    if (announced >= headers && announced <= headers + 2) {
        return announced;
    }
    if (announced == headers + data + 1) {
        return static_cast<std::uint32_t>(headers + 2);
    }
    if (announced == headers + data) {
        return static_cast<std::uint32_t>(headers + 1);
    }
    if (announced == headers + data + indexBefore) {
        return static_cast<std::uint32_t>(headers + 1 + indexAfter);
    }
    return announced;
}

// A duration of kept packets: the last timestamp and one mean step, the step kept within what
// the check allows, so that the copy's check agrees.
std::int64_t Reach(std::int64_t lastMs, std::int64_t stepMs) {
    return lastMs + std::min(stepMs, integrity::DurationToleranceMs(0));
}

} // namespace

// Running figures of one stream number, updated by Packet and read by Finish. It is created at the
// stream's first kept packet, so each one has at least one packet.
struct PlanBuilder::Stream {
    std::int16_t number = 0;
    bool seen = false;
    std::int32_t lastTimestamp = 0;
    // The range is kept apart from the last timestamp because timestamps may go back within a
    // stream.
    std::int32_t minTimestamp = 0;
    std::int32_t maxTimestamp = 0;
    std::int64_t steps = 0; // changes of timestamp from one packet of the stream to the next
    // The largest packet of the stream in bytes, without the packet's head.
    std::int64_t maxPayload = 0;
    std::vector<Entry> entries;

    // The mean distance between differing timestamps. Packets that share one do not count: 0, 0,
    // 40, 40, 80 has two changes and gives 80 / 2 = 40. A stream without a change gives 0 instead
    // of a division by zero, and the subtraction is done in 64 bits because a negative minimum
    // could overflow 32.
    std::int64_t Step() const {
        return steps > 0 ? (static_cast<std::int64_t>(maxTimestamp) - minTimestamp) / steps : 0;
    }
};

// Adds the parts held in memory to the lengths of the ranges still to be copied from the original;
// a range's end is exclusive, so its length is to minus from.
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

// One slot for each 16-bit value, so a stream number cast to unsigned is always a valid index.
PlanBuilder::PlanBuilder() : m_streamIndex(65536, kNoStream) {}
// Defined here, where Stream is a complete type; the header only declares it, and destroying the
// vector of streams needs its definition.
PlanBuilder::~PlanBuilder() = default;

void PlanBuilder::DataChunk(std::uint64_t offset) {
    // A flag of its own, since an offset of 0 could not be told from one never set. Finish takes
    // the offset of the latest call as the end of the header chunks.
    m_dataFound = true;
    m_dataAt = offset;
}

// Finds the stream's figures or creates them. The reference holds only until the next new stream,
// because adding one may move the vector's elements.
PlanBuilder::Stream& PlanBuilder::StreamOf(std::int16_t number) {
    // The cast maps a negative number to the upper half of the table: -1 uses slot 65535.
    std::uint32_t& k = m_streamIndex[static_cast<std::uint16_t>(number)];
    if (k == kNoStream) {
        k = realmedia::CheckedNarrow<std::uint32_t>(m_streams.size(), "stream count");
        m_streams.push_back({});
        m_streams.back().number = number;
    }
    return m_streams[k];
}

// Takes kept packets in file order. The byte and packet totals are raised last, because an index
// entry needs their values from before this packet.
void PlanBuilder::Packet(const realmedia::PacketHead& head) {
    const std::uint64_t end = head.offset + head.length;
    // Packets that touch share one range: 50 bytes at 100 and 30 bytes at 150 give [100, 180),
    // while a packet at 200 then starts a new range.
    if (!m_spans.empty() && m_spans.back().to == head.offset) {
        m_spans.back().to = end;
    } else {
        m_spans.push_back({head.offset, end});
    }
    Stream& s = StreamOf(head.stream);
    // The first packet sets the range outright; comparing it with the initial zeros would put a
    // false 0 into the minimum or maximum.
    if (!s.seen) {
        s.seen = true;
        s.minTimestamp = s.maxTimestamp = head.timestamp;
    } else if (head.timestamp != s.lastTimestamp) {
        ++s.steps;
    }
    s.lastTimestamp = head.timestamp;
    s.minTimestamp = std::min(s.minTimestamp, head.timestamp);
    s.maxTimestamp = std::max(s.maxTimestamp, head.timestamp);
    // The first keyframe always gets an entry, later ones only at the spacing from the last entry,
    // not from the last keyframe: keyframes at 0, 400, 1000, 1900 and 2000 ms give entries at 0,
    // 1000 and 2000. The sum is made in 64 bits so that a timestamp near the 32-bit limit cannot
    // overflow.
    if ((head.flags & realmedia::kKeyframeFlag) != 0 &&
        (s.entries.empty() ||
         static_cast<std::int64_t>(head.timestamp) >=
             static_cast<std::int64_t>(s.entries.back().timestamp) + kIndexSpacingMs)) {
        // The position counts kept bytes only, so it is already right for the copy, where dropped
        // ranges leave no gap.
        s.entries.push_back(
            {head.timestamp, m_bytes,
             realmedia::CheckedNarrow<std::uint32_t>(m_count, "the number of packets")});
    }
    // The test for the first packet lets a negative timestamp replace the initial 0. On a tie the
    // stream that reached the timestamp first is kept.
    if (m_count == 0 || head.timestamp > m_maxTimestamp) {
        m_maxTimestamp = head.timestamp;
        m_maxTimestampStream = head.stream;
    }
    // The head's length depends on the packet's object version. Signed arithmetic keeps a length
    // below the head's from wrapping to a huge payload.
    const auto payload = static_cast<std::int64_t>(head.length) -
                         static_cast<std::int64_t>(realmedia::PacketHeadBytes(head.objectVersion));
    m_maxPayload = std::max(m_maxPayload, payload);
    s.maxPayload = std::max(s.maxPayload, payload);
    m_bytes += head.length;
    ++m_count;
}

// The totals cover every range while the list stops at kListedRanges, so a badly damaged file
// cannot make the report grow without bound. One range is enough for Finish to reconsider the
// durations.
void PlanBuilder::Damaged(std::uint64_t from, std::uint64_t to) {
    ++m_ranges;
    m_droppedBytes += to - from;
    if (m_listed.size() < kListedRanges) {
        m_listed.push_back({from, to});
    }
}

// An empty result means success, and only then are plan and figures complete: plan.metadata is
// already filled when the size limit refuses the copy. The steps are to check the header chunks,
// place the index behind the kept packets, build it, then patch the fields that depend on those
// positions.
std::string PlanBuilder::Finish(realmedia::FileReader& file, bool cut, CopyPlan& plan,
                                CopyFigures& figures) {
    if (!m_dataFound) {
        return "the file has no DATA chunk";
    }
    // Everything below relies on at least one packet: the last range and the stream of the largest
    // timestamp are used without a further test.
    if (m_count == 0) {
        return "no whole packet is left: a copy would play nothing";
    }
    if (m_dataAt > kLargestHeader) {
        return "the header chunks are larger than 64 MiB";
    }
    // The header chunks, walked by their sizes, must end where the DATA chunk begins.
    std::optional<std::uint64_t> prop;
    std::vector<std::uint64_t> mdprs;
    bool rmf = false;
    std::uint64_t headers = 0; // after the file header
    realmedia::ChunkWalk walk(file);
    while (true) {
        const std::optional<realmedia::ChunkHead> chunk = walk.Next();
        if (chunk && chunk->offset == m_dataAt) {
            break;
        }
        // A size below the chunk's own head, or one reaching past the DATA chunk, shows that the
        // chunks do not line up, and field positions taken from them could not be relied on.
        if (!chunk || chunk->size < realmedia::kChunkHeadBytes || chunk->End() > m_dataAt) {
            return "the header chunks' sizes do not lead to the DATA chunk";
        }
        // The file header is recognised only at offset 0 and at full length, and is left out of
        // the count of headers.
        if (chunk->offset == 0 && chunk->id == realmedia::kRmfId &&
            chunk->size >= realmedia::kRmfBytes) {
            rmf = true;
            continue;
        }
        ++headers;
        // The first properties chunk is the one that is patched; a later one is counted but left
        // alone.
        if (chunk->id == realmedia::kPropId && !prop) {
            if (chunk->size < realmedia::kPropBytes) {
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
    // The DATA chunk's head is read together with the headers, then split off into an editor of
    // its own.
    std::string original(static_cast<std::size_t>(m_dataAt + kDataHead), '\0');
    if (file.ReadAt(0, reinterpret_cast<std::uint8_t*>(original.data()), original.size()) !=
        original.size()) {
        return "the file ends inside its header chunks";
    }
    // The second argument is the file offset of the editor's first byte, so fields in both editors
    // are addressed by their offsets in the file.
    realmedia::FieldEditor header(original.substr(0, static_cast<std::size_t>(m_dataAt)), 0);
    realmedia::FieldEditor dataHead(original.substr(static_cast<std::size_t>(m_dataAt)), m_dataAt);
    const std::uint64_t packetsEnd = m_spans.back().to;
    const bool dropped = cut || m_ranges > 0;

    // The durations describe the kept packets when some were dropped, and only then.
    const std::int64_t announced = header.Get(*prop, f::kPropDuration);
    std::int64_t duration = announced;
    // This stream was registered by the packet that set the largest timestamp, so the slot is
    // filled.
    const Stream& last = m_streams[m_streamIndex[static_cast<std::uint16_t>(m_maxTimestampStream)]];
    // A small difference is normal and leaves the producer's value. Otherwise a last timestamp of
    // 30000 ms with a mean step of 40 gives 30040, unless the allowed step is smaller.
    if (dropped &&
        std::abs(announced - m_maxTimestamp) > integrity::DurationToleranceMs(announced)) {
        duration = Reach(m_maxTimestamp, last.Step());
    }

    // The index: one chunk per stream with packets, by stream number.
    std::vector<const Stream*> streams;
    // A stream without keyframes is included too and gets a chunk with no entries.
    for (const Stream& s : m_streams) {
        streams.push_back(&s);
    }
    std::sort(streams.begin(), streams.end(), [](const Stream* a, const Stream* b) {
        return static_cast<std::uint16_t>(a->number) < static_cast<std::uint16_t>(b->number);
    });
    // The sizes are added up before anything is built, so that the limit can be tested before any
    // offset is narrowed to 32 bits.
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
    // Header fields are overwritten in place, so the header keeps its length and the DATA chunk
    // stays at its offset.
    const std::uint64_t dataStart = m_dataAt;
    // The index follows the joined packets directly: DATA at 1000, an 18-byte head and 5000 bytes
    // of packets put it at 6018.
    const std::uint64_t indexStart = dataStart + kDataHead + m_bytes;
    if (indexStart + indexBytes + metadataBytes > kLargestCopy) {
        return "the copy would be larger than the 4 GiB a RealMedia file can address";
    }

    // The original's index, to tell which chunks the copy changes.
    const std::vector<realmedia::IndexHead> before =
        IndexChain(file, header.Get(*prop, f::kPropIndexOffset));
    // The entry count of the first original chunk for a stream; nullopt says it had none, which
    // differs from a chunk with 0 entries.
    const auto entriesBefore = [&before](std::uint16_t stream) -> std::optional<std::int64_t> {
        for (const realmedia::IndexHead& head : before) {
            if (head.stream == stream) {
                return head.entryCount;
            }
        }
        return std::nullopt;
    };
    std::vector<FieldChange> indexChanges;
    std::string index;
    index.reserve(static_cast<std::size_t>(indexBytes));
    std::uint64_t chunkAt = indexStart;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const Stream& s = *streams[k];
        const std::uint64_t size = kIndexHead + kIndexEntry * s.entries.size();
        std::vector<realmedia::IndexEntry> written;
        written.reserve(s.entries.size());
        for (const Entry& e : s.entries) {
            // The stored position is relative to the first packet; adding the DATA chunk's offset
            // and head makes it a file offset.
            written.push_back({0, static_cast<std::uint32_t>(e.timestamp),
                               static_cast<std::uint32_t>(dataStart + kDataHead + e.offset),
                               e.number});
        }
        // Each chunk names the offset of the next one, and the last has 0, which ends the chain.
        const auto stream = static_cast<std::uint16_t>(s.number);
        const std::string chunk = realmedia::IndexChunkBytes(
            stream, written, k + 1 < streams.size() ? chunkAt + size : 0);
        // The new chunk is compared with the original's bytes at the same offset. An index that is
        // already right and in place is therefore not reported as a change.
        std::string there(chunk.size(), '\0');
        if (file.ReadAt(chunkAt, reinterpret_cast<std::uint8_t*>(there.data()), there.size()) !=
                there.size() ||
            there != chunk) {
            indexChanges.push_back({"INDX", stream, "entries", chunkAt, chunk.size(),
                                    entriesBefore(stream),
                                    static_cast<std::int64_t>(s.entries.size())});
        }
        index += chunk;
        chunkAt += size;
    }
    // Original chunks of streams that have no kept packet vanish from the copy and are reported
    // without a new count.
    for (const realmedia::IndexHead& head : before) {
        if (std::none_of(streams.begin(), streams.end(), [&head](const Stream* s) {
                return static_cast<std::uint16_t>(s->number) == head.stream;
            })) {
            indexChanges.push_back({"INDX", head.stream, "entries", head.chunk.offset,
                                    head.chunk.size, head.entryCount, std::nullopt});
        }
    }

    // The header's fields, each set only where the copy needs another value.
    if (rmf) {
        // The DATA chunk already found counts as one even if the chain yields none.
        const realmedia::DataChain chain = realmedia::ReadDataChain(file, m_dataAt);
        header.Set(0, f::kNumHeaders,
                   HeaderCount(header.Get(0, f::kNumHeaders), headers,
                               std::max<std::size_t>(chain.chunks.size(), 1), before.size(),
                               streams.size()));
    }
    // A stored 0 stays, and the value is only ever raised: with 1000 stored, a payload of 1200
    // sets 1200 and one of 800 changes nothing.
    if (const std::uint32_t largest = header.Get(*prop, f::kPropMaxPacketSize);
        largest > 0 && m_maxPayload > largest) {
        header.Set(*prop, f::kPropMaxPacketSize, static_cast<std::uint32_t>(m_maxPayload));
    }
    header.Set(*prop, f::kPropNumPackets, static_cast<std::uint32_t>(m_count));
    header.Set(*prop, f::kPropDuration, static_cast<std::uint32_t>(duration));
    header.Set(*prop, f::kPropIndexOffset,
               streams.empty() ? 0 : static_cast<std::uint32_t>(indexStart));
    header.Set(*prop, f::kPropDataOffset, static_cast<std::uint32_t>(dataStart));
    for (const std::uint64_t mdpr : mdprs) {
        const auto number = static_cast<std::uint16_t>(header.Get(mdpr, f::kMdprStreamNumber));
        const std::uint32_t k = m_streamIndex[number];
        // A stream without kept packets has no figures to correct its header with, so the header
        // stays as it is.
        if (k == kNoStream) {
            continue;
        }
        const Stream& s = m_streams[k];
        if (const std::uint32_t largest = header.Get(mdpr, f::kMdprMaxPacketSize);
            largest > 0 && s.maxPayload > largest) {
            header.Set(mdpr, f::kMdprMaxPacketSize, static_cast<std::uint32_t>(s.maxPayload),
                       number);
        }
        const std::int64_t length = header.Get(mdpr, f::kMdprDuration);
        // Each stream is judged by its own announced duration and its own last timestamp, so one
        // may change while another stays.
        if (dropped && std::abs(length - s.maxTimestamp) > integrity::DurationToleranceMs(length)) {
            header.Set(mdpr, f::kMdprDuration,
                       static_cast<std::uint32_t>(Reach(s.maxTimestamp, s.Step())), number);
        }
    }
    // All kept packets now sit in one DATA chunk, so its size and count cover them all and no next
    // chunk is named.
    dataHead.Set(m_dataAt, f::kSize, static_cast<std::uint32_t>(kDataHead + m_bytes));
    dataHead.Set(m_dataAt, f::kDataNumPackets, static_cast<std::uint32_t>(m_count));
    dataHead.Set(m_dataAt, f::kDataNextData, 0);

    // Fields were set by topic, not by position, hence the sorting. The DATA head's changes follow
    // the header's because its offsets are higher.
    std::vector<FieldChange> changes = header.Changes();
    std::sort(changes.begin(), changes.end(),
              [](const FieldChange& a, const FieldChange& b) { return a.offset < b.offset; });
    std::vector<FieldChange> dataChanges = dataHead.Changes();
    std::sort(dataChanges.begin(), dataChanges.end(),
              [](const FieldChange& a, const FieldChange& b) { return a.offset < b.offset; });
    changes.insert(changes.end(), dataChanges.begin(), dataChanges.end());
    changes.insert(changes.end(), indexChanges.begin(), indexChanges.end());

    plan.header = header.TakeBytes();
    plan.dataHead = dataHead.TakeBytes();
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
    figures.changes = std::move(changes);
    return {};
}

std::vector<Span> TrailingMetadata(realmedia::FileReader& file, std::uint64_t packetsEnd) {
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    std::vector<Span> found;
    const std::uint64_t size = file.Size();
    // The section must begin behind the kept packets, or bytes would be copied twice. An empty
    // section or one reaching past the end of the file is left out.
    if (trailer.metadata && trailer.metadata->begin >= packetsEnd &&
        trailer.metadata->begin < trailer.metadata->end && trailer.metadata->end <= size) {
        found.push_back({trailer.metadata->begin, trailer.metadata->end});
    }
    // An ID3v1 tag is always 128 bytes long.
    if (trailer.id3 && trailer.id3Offset >= packetsEnd && trailer.id3Offset + 128 <= size) {
        // A tag right behind the section extends its range: [9000, 9500) with a tag at 9500
        // becomes [9000, 9628).
        if (!found.empty() && found.back().to == trailer.id3Offset) {
            found.back().to = trailer.id3Offset + 128;
        } else {
            found.push_back({trailer.id3Offset, trailer.id3Offset + 128});
        }
    }
    return found;
}

} // namespace repair
