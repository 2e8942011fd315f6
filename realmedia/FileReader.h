// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Input.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace realmedia {

// A buffered reader over an input. Reads of an opened file are served from one buffer that is
// refilled forward, so walking the file front to back costs one system call per buffer, not one
// per field; bytes in memory are read where they are. Several readers over one input (a forward
// walk and small reads elsewhere, say) each keep a buffer of their own.
class FileReader {
public:
    // The input must outlive the reader.
    FileReader(const Input& input, std::size_t bufferSize);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t Size() const { return m_input.Size(); }
    const Input& Source() const { return m_input; }

    // Copies the bytes at 0-based offset to dst and returns how many there were: fewer than
    // count, down to none, when the file ends first. The rest of dst is left alone.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count);

    // A view of count bytes at offset, valid until the next call; nullptr when the file ends
    // before offset + count. Used by the packet scan for the heads.
    // Inline when the bytes are in the buffer: the walks call it for every packet head.
    const std::uint8_t* View(std::uint64_t offset, std::size_t count) {
        if (offset >= m_bufferStart && count <= m_bufferLength &&
            offset - m_bufferStart <= m_bufferLength - count) {
            return m_data + (offset - m_bufferStart);
        }
        return ViewRefilled(offset, count);
    }

    // Asks the processor to bring the bytes at offset near, when they are in view: a walk that
    // knows where its next head lies asks for it before it works on the packet it has.
    // Forced inline: inlined late into a forced-inline walk step, GCC drops the prefetch.
    [[gnu::always_inline]] void Prefetch(std::uint64_t offset) const {
        if (offset >= m_bufferStart && offset - m_bufferStart < m_bufferLength) {
            __builtin_prefetch(m_data + (offset - m_bufferStart));
        }
    }

private:
    void Fill(std::uint64_t offset);
    const std::uint8_t* ViewRefilled(std::uint64_t offset, std::size_t count);

    const Input& m_input;
    // Not cleared when made: each fill overwrites what it serves.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;           // 0 for bytes in memory
    const std::uint8_t* m_data = nullptr; // the buffer, or the bytes in memory
    std::uint64_t m_bufferStart = 0;
    std::size_t m_bufferLength = 0;
};

} // namespace realmedia
