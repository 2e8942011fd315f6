// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/FormatWriter.h"

namespace realmedia {

// Builds RealMedia bytes in strings and edits fields in place. ByteWriter appends values in call
// order, while PutField and FieldAt reach a field by its offset from the start of a record.
// ChunkBytes lays down the head that DataHeadBytes and IndexChunkBytes then complete through
// PutField. FieldEditor applies the same two functions to bytes taken from a file, turning file
// offsets into string positions and recording each value it changes.
ByteWriter& ByteWriter::U8(std::uint8_t v) {
    m_bytes += static_cast<char>(v);
    return *this;
}

ByteWriter& ByteWriter::BE16(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    m_bytes += static_cast<char>((u >> 8) & 0xFF);
    m_bytes += static_cast<char>(u & 0xFF);
    return *this;
}

// Negative values come out in two's complement, so -1 gives FF FF FF FF; 0x01020304 gives 01 02 03
// 04.
ByteWriter& ByteWriter::BE32(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) {
        m_bytes += static_cast<char>((u >> shift) & 0xFF);
    }
    return *this;
}

ByteWriter& ByteWriter::Raw(std::string_view bytes) {
    m_bytes += bytes;
    return *this;
}

ByteWriter& ByteWriter::Id(const char (&fourcc)[5]) {
    m_bytes.append(fourcc, 4);
    return *this;
}

void PutField(std::string& bytes, std::size_t base, const Field& field, std::uint64_t value) {
    const std::size_t at = base + field.offset;
    if (bytes.size() < at + field.width) {
        bytes.resize(at + field.width, '\0');
    }
    // The identifier is recognised by its place and width, not by its name, and is the one field
    // written lowest byte first.
    if (field.offset == field::kId.offset && field.width == field::kId.width) {
        // Identifiers are four letters in file order, as FourCC holds them.
        for (std::uint32_t i = 0; i < field.width; ++i) {
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return;
    }
    // Highest byte first: 0x0102 in a field two bytes wide gives 01 02. Bits above the width are
    // dropped.
    for (std::uint32_t i = 0; i < field.width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * (field.width - 1 - i))) & 0xFF);
    }
}

std::uint32_t FieldAt(std::string_view bytes, std::size_t base, const Field& field) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < field.width; ++i) {
        // Each missing byte counts as zero on its own, so a four-byte field of which only 01 02
        // are there reads as 0x01020000.
        const std::size_t at = base + field.offset + i;
        value = value << 8 | (at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0U);
    }
    return value;
}

std::string ChunkBytes(std::uint32_t id, std::uint32_t bytes,
                       std::optional<std::uint64_t> sizeField, std::uint16_t version) {
    std::string chunk(bytes, '\0');
    PutField(chunk, 0, field::kId, id);
    PutField(chunk, 0, field::kSize, sizeField.value_or(bytes));
    PutField(chunk, 0, field::kObjectVersion, version);
    return chunk;
}

std::string DataHeadBytes(std::uint64_t size, std::uint64_t packets, std::uint64_t nextData) {
    // The size is that of the whole DATA chunk, packets included, so it goes in as the size field
    // while the string holds the head alone.
    std::string head = ChunkBytes(kDataId, kDataHeadBytes, size);
    PutField(head, 0, field::kDataNumPackets, packets);
    PutField(head, 0, field::kDataNextData, nextData);
    return head;
}

std::string IndexChunkBytes(std::uint16_t stream, const std::vector<IndexEntry>& entries,
                            std::uint64_t nextIndex, std::optional<std::uint64_t> sizeField) {
    const std::uint64_t bytes = kIndexHeadBytes + kIndexEntryBytes * entries.size();
    // Only the head is made here, but its size field already counts the entries that the loop
    // appends.
    std::string chunk = ChunkBytes(kIndxId, kIndexHeadBytes, sizeField.value_or(bytes));
    PutField(chunk, 0, field::kIndexNumEntries, entries.size());
    PutField(chunk, 0, field::kIndexStream, stream);
    PutField(chunk, 0, field::kIndexNextIndex, nextIndex);
    chunk.reserve(static_cast<std::size_t>(bytes));
    for (const IndexEntry& e : entries) {
        // The string's end is the next entry's start, taken afresh each round because PutField
        // grows the string as it writes.
        const std::size_t at = chunk.size();
        PutField(chunk, at, field::kEntryVersion, e.objectVersion);
        PutField(chunk, at, field::kEntryTimestamp, e.timestamp);
        PutField(chunk, at, field::kEntryOffset, e.offset);
        PutField(chunk, at, field::kEntryPacketNumber, e.packetNumber);
    }
    return chunk;
}

std::uint32_t FieldEditor::Get(std::uint64_t chunk, const Field& field) const {
    // The chunk must not begin before m_base, or the subtraction wraps. With base 1000, a chunk at
    // 1040 is read from position 40.
    return FieldAt(m_bytes, static_cast<std::size_t>(chunk - m_base), field);
}

void FieldEditor::Set(std::uint64_t chunk, const Field& field, std::uint32_t value,
                      std::optional<std::uint16_t> stream) {
    const std::uint32_t before = Get(chunk, field);
    if (before == value) {
        return;
    }
    const auto at = static_cast<std::size_t>(chunk - m_base);
    PutField(m_bytes, at, field, value);
    // Gathered lowest byte first, the order in which PutField writes identifiers, so that
    // ChunkName gets the same form of number.
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < 4 && at + i < m_bytes.size(); ++i) {
        id |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(m_bytes[at + i])) << (8 * i);
    }
    // The recorded offset is the field's place in the file, not in m_bytes.
    m_changes.push_back(
        {ChunkName(id), stream, field.name, chunk + field.offset, field.width, before, value});
}

} // namespace realmedia
