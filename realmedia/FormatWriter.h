// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Chunks.h"
#include "realmedia/Fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes the RealMedia format: the fixed fields where the field list (Fields.h) puts them, the
// DATA chunk's head and INDX chunks whole, and other records field after field. The repair's
// copies and the test fixtures are written with it; the readers read the same field list.
namespace realmedia {

// Big-endian bytes, appended field after field.
class ByteWriter {
public:
    ByteWriter& U8(std::uint8_t v);
    ByteWriter& BE16(std::int64_t v); // the low 16 bits
    ByteWriter& BE32(std::int64_t v); // the low 32 bits
    ByteWriter& Raw(std::string_view bytes);
    ByteWriter& Id(const char (&fourcc)[5]);
    const std::string& Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// Writes the low bits of value into field of the record that begins at bytes[base]; the bytes
// grow as far as the field reaches.
void PutField(std::string& bytes, std::size_t base, const Field& field, std::uint64_t value);
// The field of the record at bytes[base], unsigned; 0 where the bytes end before it.
std::uint32_t FieldAt(std::string_view bytes, std::size_t base, const Field& field);

// A chunk of `bytes` bytes (its fixed fields), all zero but its identifier, its size (the
// whole chunk: sizeField, else bytes) and its object version.
std::string ChunkBytes(std::uint32_t id, std::uint32_t bytes,
                       std::optional<std::uint64_t> sizeField = {}, std::uint16_t version = 0);

// The 18-byte head of a DATA chunk.
std::string DataHeadBytes(std::uint64_t size, std::uint64_t packets, std::uint64_t nextData);

// An INDX chunk: its head, then one entry per packet indexed (version 0 entries). The size
// field is the chunk's bytes unless sizeField is given.
std::string IndexChunkBytes(std::uint16_t stream, const std::vector<IndexEntry>& entries,
                            std::uint64_t nextIndex, std::optional<std::uint64_t> sizeField = {});

// One field of a copy that differs from the original it was made of.
struct FieldChange {
    std::string chunk;                   // "PROP", "MDPR", ".RMF", "DATA", "INDX"
    std::optional<std::uint16_t> stream; // of an MDPR or INDX chunk
    std::string field;                   // the field's name in the field list
    std::uint64_t offset = 0;            // of the field in the copy
    std::uint64_t width = 0;             // its bytes; an INDX chunk's: the whole chunk's
    std::optional<std::int64_t> before;  // nothing: the original had no such field
    std::optional<std::int64_t> after;   // nothing: the copy has none
};

// Bytes of the original, from file offset base on, whose fields are set for a copy that keeps
// them at the same offsets: every Set that changes a value records the change.
class FieldEditor {
public:
    FieldEditor(std::string bytes, std::uint64_t base) : m_bytes(std::move(bytes)), m_base(base) {}

    // The field of the chunk at file offset chunk.
    std::uint32_t Get(std::uint64_t chunk, const Field& field) const;
    // Sets it; a value it does not hold already is a change of the chunk named by the
    // identifier at chunk, of the stream given (for MDPR chunks).
    void Set(std::uint64_t chunk, const Field& field, std::uint32_t value,
             std::optional<std::uint16_t> stream = {});

    const std::string& Bytes() const { return m_bytes; }
    std::string TakeBytes() { return std::move(m_bytes); }
    const std::vector<FieldChange>& Changes() const { return m_changes; }

private:
    std::string m_bytes;
    std::uint64_t m_base;
    std::vector<FieldChange> m_changes;
};

} // namespace realmedia
