// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Fields.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace realmedia {

class FileReader;

// Where a read first ran past the end of what the cursor reads: the 0-based offset of the field
// and its name, as the reader named it ("the number of packets").
struct ShortRead {
    std::uint64_t offset = 0;
    const char* field = "";
};

// Walks a file (or a block of its bytes already in memory) field by field from a 0-based
// position. Every read moves the position past the field, also past the end: bytes that are not
// there read as zero. Length-prefixed texts shorter than their length at the end hold only the
// bytes that are there.
//
// The first field that did not wholly fit is remembered (sticky, as an error cursor): a record
// reader reads all its fields and the caller asks once, afterwards, whether the record was
// whole and, if not, which field of it the file cut. Later reads never clear or replace it.
class ByteCursor {
public:
    explicit ByteCursor(FileReader& file, std::uint64_t position = 0)
        : m_file(&file), m_position(position) {}
    // Over bytes in memory that start at file offset base; positions stay file offsets.
    ByteCursor(std::span<const std::uint8_t> bytes, std::uint64_t base)
        : m_bytes(bytes), m_base(base), m_position(base) {}

    std::uint64_t Position() const { return m_position; }
    // The position lies beyond the last byte that can be read.
    bool PastEnd() const;
    // Moves to a 0-based position; the short-read state stays as it is.
    void Seek(std::uint64_t position) { m_position = position; }

    // The four bytes in file order, the first as the least significant: "CONT" is 0x544E4F43.
    std::uint32_t Identifier(const char* field = "a chunk identifier");
    // Big-endian numbers: signed as the header records hold them...
    std::int32_t Number32(const char* field = "a 32-bit number");
    std::int16_t Number16(const char* field = "a 16-bit number");
    std::uint8_t Length8(const char* field = "an 8-bit length");
    // ... and unsigned, for sizes, offsets and counts.
    std::uint32_t Unsigned32(const char* field);
    std::uint16_t Unsigned16(const char* field);
    // A negative length is the invalid-argument error, before anything is read. At most keep
    // bytes are held; the position still moves past the whole length. A cut text does not
    // count as a short read: the field-by-field header reading keeps what is there.
    std::string Text(std::int64_t length, const char* what, std::uint64_t keep = UINT64_MAX);

    // A fixed field of the record whose first byte is at base (Fields.h): the cursor moves to
    // it and past it, and a cut is named by the field's words. Signed widens a 16-bit field
    // with its sign, as the header records hold it.
    std::int32_t Signed(std::uint64_t base, const Field& field);
    std::uint32_t Unsigned(std::uint64_t base, const Field& field);

    // Moves past count bytes without reading them; a skip past the end is a short read.
    void Skip(std::uint64_t count, const char* field);
    // For a cursor over bytes in memory: the next count bytes (those that are there, when the
    // end comes first, which is a short read), skipped. A file cursor gives an empty view.
    std::string_view Bytes(std::uint64_t count, const char* field);

    // The first short read, if any.
    const std::optional<ShortRead>& Short() const { return m_short; }
    bool Whole() const { return !m_short.has_value(); }

private:
    void Raw(std::uint8_t* dst, int count, const char* field);
    std::uint64_t End() const;
    std::size_t Copy(std::uint64_t at, std::uint8_t* dst, std::size_t count);

    FileReader* m_file = nullptr;
    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_base = 0;
    std::uint64_t m_position;
    std::optional<ShortRead> m_short;
};

// A cursor over a block of bytes in memory, its first byte at offset base.
inline ByteCursor CursorOver(std::string_view bytes, std::uint64_t base = 0) {
    return ByteCursor(std::span<const std::uint8_t>(
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      base);
}

constexpr std::uint32_t FourCC(const char (&id)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[3])) << 24;
}

} // namespace realmedia
