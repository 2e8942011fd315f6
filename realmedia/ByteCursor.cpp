// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ByteCursor.h"

#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/SwapOrder.h"

#include <algorithm>
#include <cstring>

namespace realmedia {

// Reads fields from a file or from a block in memory, with positions counted as file offsets in
// both cases. A set m_file selects the file; otherwise m_bytes is used, its first byte standing at
// m_base. The fixed-width numbers all go through Raw, which fetches bytes with Copy, notes the
// first cut field in m_short and moves on. Text, Skip and Bytes work out for themselves how much
// is left before the end.
std::uint64_t ByteCursor::End() const {
    return m_file != nullptr ? m_file->Size() : m_base + m_bytes.size();
}

bool ByteCursor::PastEnd() const {
    // A cursor that has just read the last byte stands at End and is not past it: for 10 bytes at
    // base 100, 110 gives false and 111 true.
    return m_position > End();
}

std::size_t ByteCursor::Copy(std::uint64_t at, std::uint8_t* dst, std::size_t count) {
    if (m_file != nullptr) {
        return m_file->ReadAt(at, dst, count);
    }
    // Keeps the subtractions below from wrapping. With 10 bytes at base 100, a read of 4 at 108
    // copies 2.
    if (at < m_base || at >= End()) {
        return 0;
    }
    const auto from = static_cast<std::size_t>(at - m_base);
    const std::size_t n = std::min(count, m_bytes.size() - from);
    std::memcpy(dst, m_bytes.data() + from, n);
    return n;
}

void ByteCursor::Raw(std::uint8_t* dst, int count, const char* field) {
    // Cleared first, so whatever Copy cannot deliver stays zero.
    std::fill(dst, dst + count, std::uint8_t{0});
    // Copy stands first in the condition because it must run even when an earlier field was
    // already cut.
    if (Copy(m_position, dst, static_cast<std::size_t>(count)) != static_cast<std::size_t>(count) &&
        !m_short) {
        m_short = ShortRead{m_position, field};
    }
    m_position += static_cast<std::uint64_t>(count);
}

std::uint32_t ByteCursor::Identifier(const char* field) {
    std::uint8_t b[4];
    Raw(b, 4, field);
    return static_cast<std::uint32_t>(AsRead(b, 4));
}

std::int32_t ByteCursor::Number32(const char* field) {
    std::uint8_t b[4];
    Raw(b, 4, field);
    return SwapOrder(AsRead(b, 4), false);
}

std::int32_t ByteCursor::Signed(std::uint64_t base, const Field& field) {
    // The move is absolute, so fixed fields can be read in any order; the last one read decides
    // where a following unplaced read starts.
    m_position = base + field.offset;
    switch (field.width) {
    case 1:
        // A one-byte field has no sign even here: 0xFF gives 255, while 0xFFFF in two bytes gives
        // -1.
        return Length8(field.what);
    case 2:
        return Number16(field.what);
    default:
        return Number32(field.what);
    }
}

std::uint32_t ByteCursor::Unsigned(std::uint64_t base, const Field& field) {
    m_position = base + field.offset;
    switch (field.width) {
    case 1:
        return Length8(field.what);
    case 2:
        return Unsigned16(field.what);
    default:
        return Unsigned32(field.what);
    }
}

std::int16_t ByteCursor::Number16(const char* field) {
    std::uint8_t b[2];
    Raw(b, 2, field);
    return static_cast<std::int16_t>(SwapOrder(AsRead(b, 2), true));
}

std::uint8_t ByteCursor::Length8(const char* field) {
    std::uint8_t b[1];
    Raw(b, 1, field);
    return b[0];
}

std::uint32_t ByteCursor::Unsigned32(const char* field) {
    return static_cast<std::uint32_t>(Number32(field));
}

std::uint16_t ByteCursor::Unsigned16(const char* field) {
    return static_cast<std::uint16_t>(Number16(field));
}

void ByteCursor::Skip(std::uint64_t count, const char* field) {
    const std::uint64_t end = End();
    // Compares with what is left instead of adding count to the position, a sum that could wrap.
    // The first test keeps end - m_position from wrapping too.
    if (!m_short && (m_position > end || count > end - m_position)) {
        m_short = ShortRead{m_position, field};
    }
    m_position += count;
}

std::string_view ByteCursor::Bytes(std::uint64_t count, const char* field) {
    std::string_view run;
    if (m_file == nullptr && m_position >= m_base && m_position < End()) {
        const auto from = static_cast<std::size_t>(m_position - m_base);
        // The view points into the caller's bytes and is valid only as long as they are.
        run = std::string_view(reinterpret_cast<const char*>(m_bytes.data()) + from,
                               std::min<std::uint64_t>(count, m_bytes.size() - from));
    }
    Skip(count, field);
    return run;
}

std::string ByteCursor::Text(std::int64_t length, const char* what, std::uint64_t keep) {
    // Checked before the cast below, which would turn -1 into the largest 64-bit number.
    if (length < 0) {
        throw Error(ErrorKind::InvalidArgument, std::string("negative length of ") + what +
                                                    " at offset " + std::to_string(m_position));
    }
    const std::uint64_t wanted = static_cast<std::uint64_t>(length);
    const std::uint64_t end = End();
    const std::uint64_t left = m_position < end ? end - m_position : 0;
    // Sized by what is there, not by the stated length: 70000 wanted with 100 bytes left allocates
    // 100, yet the position moves by 70000.
    std::string text(static_cast<std::size_t>(std::min({wanted, left, keep})), '\0');
    Copy(m_position, reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    m_position += wanted;
    return text;
}

} // namespace realmedia
