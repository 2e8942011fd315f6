// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/IndexCheck.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Checked.h"

#include <algorithm>
#include <span>

namespace integrity {

namespace {

using realmedia::kIndexEntryBytes;
using realmedia::kIndexHeadBytes;
using realmedia::kIndxId;

} // namespace

// Finds the first INDX chunk, holds the chain's chunks in m_chunks, and merges their entries with
// the packets in one forward pass. ReadChain must run first: it leaves each held chunk with its
// first usable entry pending. Match then consumes entries as packets arrive in ascending offset
// order, and Finish drains the rest before it reports the tallies. Advance is the one place that
// moves a chunk to its next entry, and it drops entries that break the ascending order Match
// relies on. An offset of 0 stands for "no chunk" throughout the chain walk.
std::uint64_t IndexCheck::Start(const std::optional<realmedia::PropHeader>& prop,
                                std::optional<std::uint64_t> dataEnd) {
    const auto indexOffset = realmedia::SameBits<std::uint32_t>(prop ? prop->indexOffset : 0);
    const bool afterData = dataEnd && realmedia::IdentifierAt(m_side, *dataEnd) == kIndxId;
    if (indexOffset >= m_side.Size()) {
        // Reported after the walk, and only when the DATA chunk is whole: in a cut file the
        // index went with the rest.
        m_beyondEnd = true;
        return 0;
    }
    if (indexOffset != 0) {
        if (realmedia::IdentifierAt(m_side, indexOffset) == kIndxId) {
            return indexOffset;
        }
        if (afterData) {
            m_findings.Add(Code::IndexOffset, indexOffset,
                           "the properties chunk's index offset " + Num(indexOffset) +
                               " points at no INDX chunk; one follows the DATA chunk at offset " +
                               Num(*dataEnd));
            return *dataEnd;
        }
        m_findings.Add(Code::IndexOffset, indexOffset,
                       "the properties chunk's index offset " + Num(indexOffset) +
                           " points at no INDX chunk");
        return 0;
    }
    if (afterData) {
        m_findings.Add(Code::IndexOffset, 0,
                       "the properties chunk's index offset is 0, but an INDX chunk follows the "
                       "DATA chunk at offset " +
                           Num(*dataEnd));
        return *dataEnd;
    }
    return 0;
}

void IndexCheck::ReadChain(const std::optional<realmedia::PropHeader>& prop,
                           std::optional<std::uint64_t> dataEnd, StreamTally& tally) {
    // Zero ends the loop, whether Start found no chunk or the last chunk names no next one.
    std::uint64_t at = Start(prop, dataEnd);
    const std::uint64_t size = m_side.Size();
    Repeat sizes{Code::IndexSize};
    Repeat cut{Code::IndexEntry};
    Repeat undeclared{Code::IndexEntry};
    Repeat second{Code::IndexEntry};
    std::size_t visited = 0;
    while (at != 0) {
        // Two limits stop the walk: chunks visited and chunks held. Chunks that are passed over
        // count only towards the first. The increment happens in the test, so the message
        // subtracts 1: on meeting chunk 1025, visited is 1025 and the text says 1024.
        if (visited++ == kVisitedIndexChunks || m_chunks.size() == kCheckedIndexChunks) {
            m_findings.Add(Code::IndexOffset, at,
                           "the chain of INDX chunks goes on past " + Num(visited - 1) +
                               " chunks, at offset " + Num(at) + "; the rest is not checked");
            break;
        }
        realmedia::ByteCursor in(m_side, at);
        const realmedia::IndexHead head = realmedia::ReadIndexHead(in);
        // The head's fields mean nothing unless all of them were in the file, so this comes before
        // the id is looked at.
        if (!in.Whole()) {
            m_findings.Add(Code::IndexSize, at,
                           "the file ends inside the head of the INDX chunk at offset " + Num(at));
            break;
        }
        if (head.chunk.id != kIndxId) {
            m_findings.Add(Code::IndexOffset, at,
                           "the next-chunk offset of the INDX chunk before points at offset " +
                               Num(at) + ", where no INDX chunk is");
            break;
        }
        Chunk chunk;
        chunk.at = at;
        chunk.count = head.entryCount;
        chunk.stream = realmedia::SameBits<std::int16_t>(head.stream);
        chunk.entriesAt = at + kIndexHeadBytes;
        const std::uint64_t next = head.nextIndex;
        // Computed from the announced count, before that is cut down to what the file holds. Three
        // entries make 20 + 14 x 3 = 62.
        const std::uint64_t expected = kIndexHeadBytes + kIndexEntryBytes * chunk.count;
        const std::string what =
            "the INDX chunk of stream " + Num(head.stream) + " at offset " + Num(at);
        if (head.chunk.size != expected) {
            // Reached only with at least one entry, since for an empty chunk the bare head size is
            // the expected one. Both branches only report: the entry count, not the size, decides
            // what is read.
            if (head.chunk.size == kIndexHeadBytes) {
                m_findings.Add(sizes, at,
                               what + " has size 20 but is followed by its " +
                                   Plural(chunk.count, "entry", "entries") +
                                   " (as some writers do); the entries are read");
            } else {
                m_findings.Add(sizes, at,
                               what + " has size " + Num(head.chunk.size) + ", but 20 + 14 x " +
                                   Plural(chunk.count, "entry", "entries") + " make " +
                                   Num(expected));
            }
        }
        // Whole entries that fit between the head and the end of the file. With 80 bytes left, 80
        // / 14 gives 5. The comparison keeps the unsigned subtraction from wrapping.
        const std::uint64_t room =
            chunk.entriesAt <= size ? (size - chunk.entriesAt) / kIndexEntryBytes : 0;
        if (chunk.count > room) {
            m_findings.Add(cut, at,
                           "the file ends inside " + what + ": " + Num(room) + " of its " +
                               Plural(chunk.count, "entry", "entries") +
                               (room == 1 ? " is present" : " are present"));
            // Advance relies on this: with count clipped, its reads stay within the file's size.
            chunk.count = room;
        }
        StreamState* stream = tally.Find(chunk.stream);
        // When no stream is declared at all, a chunk cannot be called undeclared. It is held
        // instead, and ChunkOf can find it once the stream is learnt from its packets.
        if (!tally.IsDeclared(chunk.stream) && tally.AnyDeclared()) {
            m_findings.Add(undeclared, at, what + " is for a stream no MDPR chunk declares");
        } else if (stream != nullptr && stream->indexChunk >= 0) {
            m_findings.Add(second, at,
                           what + " is the second one of its stream and is not checked");
        } else if (stream != nullptr || !tally.AnyDeclared()) {
            // A declared stream past the held ones has no figures, nor an index check.
            m_chunks.push_back(chunk);
            if (stream != nullptr) {
                // The link is a position in m_chunks and not a pointer, because the vector moves
                // its elements as it grows.
                stream->indexChunk =
                    realmedia::CheckedNarrow<int>(m_chunks.size() - 1, "INDX chunk number");
            }
            // Works on the element in the vector, not on the local copy, so that the first entry
            // is pending there before the packet walk starts.
            Advance(m_chunks.back());
        }
        // Each step must go strictly forward, so a chain that loops or points at itself ends here.
        // Chunks that were not held still pass on their next offset.
        if (next != 0 && next <= at) {
            m_findings.Add(Code::IndexOffset, at,
                           what + " names offset " + Num(next) +
                               " as the next one, which is not after it; the index walk stops");
            break;
        }
        at = next;
    }
    m_findings.Summarize(sizes, "more INDX chunk whose size does not fit its entries",
                         "more INDX chunks whose size does not fit their entries");
    m_findings.Summarize(cut, "more INDX chunk that the file ends inside",
                         "more INDX chunks that the file ends inside");
    m_findings.Summarize(undeclared, "more INDX chunk for a stream no MDPR chunk declares",
                         "more INDX chunks for streams no MDPR chunk declares");
    m_findings.Summarize(second, "more INDX chunk of a stream that has one, not checked",
                         "more INDX chunks of streams that have one, not checked");
}

// Searches in chain order, so if several held chunks have the same stream number, the first one is
// returned.
int IndexCheck::ChunkOf(std::int16_t stream) const {
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        if (m_chunks[i].stream == stream) {
            return realmedia::CheckedNarrow<int>(i, "INDX chunk number");
        }
    }
    return -1;
}

// Loops until a usable entry is pending or the chunk is used up. The buffer is refilled only when
// all of its entries have been taken.
void IndexCheck::Advance(Chunk& chunk) {
    while (true) {
        if (chunk.read >= chunk.count && chunk.used >= chunk.buffered) {
            chunk.pending = false;
            return;
        }
        if (chunk.used >= chunk.buffered) {
            // A chunk of 150 entries is read in portions of 64, 64 and 22.
            const std::uint64_t n =
                std::min<std::uint64_t>(kEntriesBuffered, chunk.count - chunk.read);
            const auto bytes = static_cast<std::size_t>(n * kIndexEntryBytes);
            // A short read ends the chunk: with nothing pending, Match and Finish leave it alone.
            if (m_side.ReadAt(chunk.entriesAt + chunk.read * kIndexEntryBytes, chunk.buffer.data(),
                              bytes) != bytes) {
                chunk.pending = false;
                return;
            }
            chunk.read += n;
            chunk.buffered = bytes;
            chunk.used = 0;
        }
        // Entries read so far less those still waiting in the buffer, so it must be worked out
        // before used moves on. With read 128, 896 bytes buffered and 28 used, 868 / 14 = 62 are
        // waiting, and this is entry 66.
        const std::uint64_t number = chunk.read - (chunk.buffered - chunk.used) / kIndexEntryBytes;
        realmedia::ByteCursor in(
            std::span<const std::uint8_t>(chunk.buffer.data() + chunk.used, kIndexEntryBytes),
            chunk.entriesAt + number * kIndexEntryBytes);
        chunk.used += kIndexEntryBytes;
        const realmedia::IndexEntry entry = realmedia::ReadIndexEntry(in);
        // Equal offsets count as out of order too. lastOffset stays at the last accepted entry: of
        // 100, 500, 300, 400, 600, both 300 and 400 are dropped and 600 is accepted.
        if (number > 0 && entry.offset <= chunk.lastOffset) {
            Note(m_outOfOrder, chunk, number,
                 "offset " + Num(entry.offset) + " after " + Num(chunk.lastOffset));
            continue;
        }
        chunk.lastOffset = entry.offset;
        chunk.next = entry;
        chunk.nextNumber = number;
        chunk.pending = true;
        return;
    }
}

void IndexCheck::Note(Tally& tally, const Chunk& chunk, std::uint64_t number, std::string text) {
    // Later faults of a kind only raise the count, so memory does not grow with the number of bad
    // entries.
    if (tally.count++ == 0) {
        tally.firstChunk = chunk.at;
        tally.firstEntry = number;
        tally.firstText = std::move(text);
    }
}

// One step of the merge. index must be a valid position in m_chunks, so a -1 from ChunkOf must not
// be passed on.
void IndexCheck::Match(int index, std::uint64_t offset, std::int32_t timestamp,
                       std::uint64_t packetNumber, bool numbersKnown) {
    Chunk& chunk = m_chunks[static_cast<std::size_t>(index)];
    // Entries the walk has already passed can match no later packet. With entries at 1000, 1500
    // and 2000, a packet at 1200 discards the first, and a packet at 2000 discards the second and
    // is compared with the third.
    while (chunk.pending && chunk.next.offset < offset) {
        Note(m_misplaced, chunk, chunk.nextNumber, "offset " + Num(chunk.next.offset));
        Advance(chunk);
    }
    // An entry further on stays pending for a later packet. A packet without an entry is no fault.
    if (chunk.pending && chunk.next.offset == offset) {
        if (chunk.next.timestamp != realmedia::SameBits<std::uint32_t>(timestamp)) {
            Note(m_wrongTime, chunk, chunk.nextNumber,
                 "timestamp " + Num(chunk.next.timestamp) + ", the packet's " +
                     Num(realmedia::SameBits<std::uint32_t>(timestamp)));
        }
        // After a damaged range the packets' numbers are not known any more.
        if (numbersKnown && chunk.next.packetNumber != packetNumber) {
            Note(m_wrongNumber, chunk, chunk.nextNumber,
                 "packet number " + Num(chunk.next.packetNumber) + ", the packet is number " +
                     Num(packetNumber));
        }
        Advance(chunk);
    }
}

void IndexCheck::Report(const Tally& tally, const std::string& one, const std::string& many) {
    if (tally.count == 0) {
        return;
    }
    const std::string& what = tally.count == 1 ? one : many;
    // The finding is placed at the first faulty entry itself: entry 3 of a chunk at 5000 lies at
    // 5000 + 20 + 3 x 14 = 5062.
    m_findings.Add(
        Code::IndexEntry, tally.firstChunk + kIndexHeadBytes + tally.firstEntry * kIndexEntryBytes,
        Plural(static_cast<std::uint64_t>(tally.count), "index entry", "index entries") + " " +
            what + "; the first is entry " + Num(tally.firstEntry) +
            " of the INDX chunk at offset " + Num(tally.firstChunk) + ", " + tally.firstText);
}

void IndexCheck::Finish(bool whole, const std::optional<realmedia::PropHeader>& prop,
                        const StreamTally& tally) {
    if (whole && m_beyondEnd) {
        m_findings.Add(Code::IndexOffset, std::nullopt,
                       "the properties chunk's index offset " +
                           Num(realmedia::SameBits<std::uint32_t>(prop->indexOffset)) +
                           " lies beyond the end of the file");
    }
    // Entries beyond the last packet point at no packet.
    for (Chunk& chunk : m_chunks) {
        // Drained even when the walk was cut short, because Advance still counts out-of-order
        // entries on the way. Only after a whole walk is a leftover entry known to match no
        // packet.
        while (chunk.pending) {
            if (whole) {
                Note(m_misplaced, chunk, chunk.nextNumber, "offset " + Num(chunk.next.offset));
            }
            Advance(chunk);
        }
    }
    // The reports follow the draining, which can still add to the tallies.
    Report(m_misplaced, "points at no packet start of its stream",
           "point at no packet start of their stream");
    Report(m_wrongTime, "names another timestamp than its packet's",
           "name other timestamps than their packets'");
    Report(m_wrongNumber, "gives a wrong packet number", "give wrong packet numbers");
    Report(m_outOfOrder, "is out of order", "are out of order");
    const bool noIndex = m_chunks.empty();
    const bool zeroOffset = !prop || prop->indexOffset == 0;
    Repeat missing{Code::IndexMissing};
    for (const StreamState& s : tally.Streams()) {
        // After a partial walk nothing is said about missing indexes.
        if (!whole || !s.keyframes || s.indexChunk >= 0) {
            continue;
        }
        std::string text = "stream " + Num(realmedia::SameBits<std::uint16_t>(s.number)) +
                           " has keyframes but no INDX chunk";
        // The remark on the muxer needs both signs: no chunk held and no index offset given.
        text += noIndex && zeroOffset ? " (nor an index offset, as ffmpeg's muxer writes)" : "";
        m_findings.Add(missing, std::nullopt,
                       text + ": the file plays, but seeks slowly or not at all");
    }
    m_findings.Summarize(missing, "more stream with keyframes but no INDX chunk",
                         "more streams with keyframes but no INDX chunk");
}

} // namespace integrity
