// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Chunks.h"

#include "realmedia/FileReader.h"

namespace realmedia {

std::string ChunkName(std::uint32_t id) {
    std::string text;
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((id >> (8 * i)) & 0xFF);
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
    m_end = End::None;
}

bool ChunkWalk::Cut(const ChunkHead& chunk) const {
    return chunk.offset > m_file.Size() || chunk.size > m_file.Size() - chunk.offset;
}

std::optional<ChunkHead> ChunkWalk::Next() {
    if (m_end != End::None) {
        return std::nullopt;
    }
    if (m_at >= m_file.Size()) {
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
        m_end = End::SmallSize;
    } else if (Cut(head)) {
        m_end = End::CutChunk;
    } else {
        m_at = head.End();
    }
    return head;
}

ChunkHead ReadChunkHead(ByteCursor& in) {
    ChunkHead head;
    head.offset = in.Position();
    head.id = in.Identifier("the chunk identifier");
    head.size = in.Unsigned32("the chunk size");
    head.objectVersion = in.Unsigned16("the object version");
    return head;
}

DataHead ReadDataHead(ByteCursor& in) {
    DataHead head;
    head.chunk = ReadChunkHead(in);
    head.packetCount = in.Unsigned32("the number of packets");
    head.nextData = in.Unsigned32("the next DATA chunk's offset");
    return head;
}

IndexHead ReadIndexHead(ByteCursor& in) {
    IndexHead head;
    head.chunk = ReadChunkHead(in);
    head.entryCount = in.Unsigned32("the number of index entries");
    head.stream = in.Unsigned16("the index's stream number");
    head.nextIndex = in.Unsigned32("the next INDX chunk's offset");
    return head;
}

IndexEntry ReadIndexEntry(ByteCursor& in) {
    IndexEntry entry;
    entry.objectVersion = in.Unsigned16("the index entry's object version");
    entry.timestamp = in.Unsigned32("the index entry's timestamp");
    entry.offset = in.Unsigned32("the index entry's packet offset");
    entry.packetNumber = in.Unsigned32("the index entry's packet number");
    return entry;
}

MdprHead ReadMdprHead(ByteCursor& in) {
    MdprHead head;
    head.chunk = ReadChunkHead(in);
    head.stream = in.Unsigned16("the stream number");
    head.maxBitRate = in.Unsigned32("the maximum bitrate");
    head.avgBitRate = in.Unsigned32("the average bitrate");
    head.maxPacketSize = in.Unsigned32("the maximum packet size");
    head.avgPacketSize = in.Unsigned32("the average packet size");
    head.startTime = in.Unsigned32("the start time");
    head.preroll = in.Unsigned32("the preroll");
    head.duration = in.Unsigned32("the duration");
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
