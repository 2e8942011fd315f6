// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Chunks.h"

#include "realmedia/FileReader.h"

namespace realmedia {

// Steps through a file's chunks by their sizes and reads the heads of its records. ChunkWalk keeps
// a position and an end state: Next() reads the head at the position, judges its size and moves on
// only past a chunk that fits in the file. The record readers take their fields in file order from
// one ByteCursor and check nothing, so a caller asks the cursor's Whole() before relying on the
// values. The longer chunk readers begin with ReadChunkHead, whose offset is the base for their
// later fields.
std::string ChunkName(std::uint32_t id) {
    std::string text;
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first letter: 0x504F5250 gives "PROP".
        const auto c = static_cast<char>((id >> (8 * i)) & 0xFF);
        // A byte from 0x80 up fails here whether char is signed (it is negative) or unsigned (it
        // is above 0x7E).
        printable = printable && c >= 0x20 && c < 0x7F;
        text += c;
    }
    if (printable) {
        return text;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    text = "0x";
    for (int i = 0; i < 4; ++i) {
        const auto byte = (id >> (8 * i)) & 0xFF;
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

ChunkWalk::ChunkWalk(FileReader& file, std::uint64_t from) : m_file(file), m_at(from) {}

void ChunkWalk::Seek(std::uint64_t offset) {
    m_at = offset;
    // Clearing the end state lets a walk that stopped at a cut or too small chunk go on from the
    // new offset.
    m_end = End::None;
}

bool ChunkWalk::Cut(const ChunkHead& chunk) const {
    // The first test keeps the subtraction from wrapping. A chunk that ends exactly at the file's
    // end is not cut: offset 90 and size 10 in 100 bytes compare 10 > 10.
    return chunk.offset > m_file.Size() || chunk.size > m_file.Size() - chunk.offset;
}

std::optional<ChunkHead> ChunkWalk::Next() {
    if (m_end != End::None) {
        return std::nullopt;
    }
    if (m_at >= m_file.Size()) {
        // Next() never steps beyond the file, so a position past its end comes from the
        // constructor or Seek.
        m_end = m_at == m_file.Size() ? End::FileEnd : End::CutHead;
        return std::nullopt;
    }
    ByteCursor in(m_file, m_at);
    const ChunkHead head = ReadChunkHead(in);
    if (!in.Whole()) {
        m_end = End::CutHead;
        return std::nullopt;
    }
    if (head.size < kChunkHeadBytes) {
        // The position stays at this head; stepping by a size of 0 would give the same chunk for
        // ever.
        m_end = End::SmallSize;
    } else if (Cut(head)) {
        m_end = End::CutChunk;
    } else {
        m_at = head.End();
    }
    return head;
}

namespace f = field;

ChunkHead ReadChunkHead(ByteCursor& in) {
    ChunkHead head;
    // Taken before the first read, which moves the cursor.
    head.offset = in.Position();
    head.id = in.Identifier(f::kId.what);
    head.size = in.Unsigned(head.offset, f::kSize);
    head.objectVersion = static_cast<std::uint16_t>(in.Unsigned(head.offset, f::kObjectVersion));
    return head;
}

DataHead ReadDataHead(ByteCursor& in) {
    DataHead head;
    head.chunk = ReadChunkHead(in);
    head.packetCount = in.Unsigned(head.chunk.offset, f::kDataNumPackets);
    head.nextData = in.Unsigned(head.chunk.offset, f::kDataNextData);
    return head;
}

IndexHead ReadIndexHead(ByteCursor& in) {
    IndexHead head;
    head.chunk = ReadChunkHead(in);
    head.entryCount = in.Unsigned(head.chunk.offset, f::kIndexNumEntries);
    head.stream = static_cast<std::uint16_t>(in.Unsigned(head.chunk.offset, f::kIndexStream));
    head.nextIndex = in.Unsigned(head.chunk.offset, f::kIndexNextIndex);
    return head;
}

IndexEntry ReadIndexEntry(ByteCursor& in) {
    const std::uint64_t at = in.Position();
    IndexEntry entry;
    entry.objectVersion = static_cast<std::uint16_t>(in.Unsigned(at, f::kEntryVersion));
    entry.timestamp = in.Unsigned(at, f::kEntryTimestamp);
    entry.offset = in.Unsigned(at, f::kEntryOffset);
    entry.packetNumber = in.Unsigned(at, f::kEntryPacketNumber);
    return entry;
}

MdprHead ReadMdprHead(ByteCursor& in) {
    MdprHead head;
    head.chunk = ReadChunkHead(in);
    const std::uint64_t at = head.chunk.offset;
    head.stream = static_cast<std::uint16_t>(in.Unsigned(at, f::kMdprStreamNumber));
    head.maxBitRate = in.Unsigned(at, f::kMdprMaxBitRate);
    head.avgBitRate = in.Unsigned(at, f::kMdprAvgBitRate);
    head.maxPacketSize = in.Unsigned(at, f::kMdprMaxPacketSize);
    head.avgPacketSize = in.Unsigned(at, f::kMdprAvgPacketSize);
    head.startTime = in.Unsigned(at, f::kMdprStartTime);
    head.preroll = in.Unsigned(at, f::kMdprPreroll);
    head.duration = in.Unsigned(at, f::kMdprDuration);
    return head;
}

std::uint32_t IdentifierAt(FileReader& file, std::uint64_t offset) {
    ByteCursor in(file, offset);
    const std::uint32_t id = in.Identifier();
    return in.Whole() ? id : 0;
}

std::string ShortReadText(const ShortRead& cut) {
    return std::string("the file ends inside ") + cut.field + " at offset " +
           std::to_string(cut.offset);
}

} // namespace realmedia
