// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace realmedia {

class FileReader;

// Walks a file field by field from a 0-based position. Every read moves the position past the
// field, also past the end of the file: bytes the file does not have read as zero. Length-prefixed
// texts shorter than their length at the end of the file hold only the bytes that are there.
class ByteCursor {
public:
    explicit ByteCursor(FileReader& file, std::uint64_t position = 0)
        : m_file(file), m_position(position) {}

    std::uint64_t Position() const { return m_position; }
    bool PastEnd() const;

    // The four bytes in file order, the first as the least significant: "CONT" is 0x544E4F43.
    std::uint32_t Identifier();
    std::int32_t Number32();
    std::int16_t Number16();
    std::uint8_t Length8();
    // A negative length is the invalid-argument error, before anything is read. At most keep
    // bytes are held; the position still moves past the whole length.
    std::string Text(std::int64_t length, const char* what, std::uint64_t keep = UINT64_MAX);

private:
    void Raw(std::uint8_t* dst, int count);

    FileReader& m_file;
    std::uint64_t m_position;
};

constexpr std::uint32_t FourCC(const char (&id)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[3])) << 24;
}

} // namespace realmedia
