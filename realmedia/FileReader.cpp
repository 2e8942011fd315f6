// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/FileReader.h"

#include <algorithm>
#include <cstring>

namespace realmedia {

FileReader::FileReader(const Input& input, std::size_t bufferSize) : m_input(input) {
    if (input.Descriptor() < 0) {
        // The whole input is the buffer.
        m_data = input.Bytes();
        m_bufferLength = static_cast<std::size_t>(input.Size());
        return;
    }
    // Reads stop at the input's size, so a buffer larger than the file is never filled.
    m_capacity = static_cast<std::size_t>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(bufferSize, input.Size()), 16));
    m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(m_capacity);
    m_data = m_buffer.get();
}

void FileReader::Fill(std::uint64_t offset) {
    m_bufferStart = offset;
    m_bufferLength = m_input.ReadAt(offset, m_buffer.get(), m_capacity);
}

std::size_t FileReader::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    if (offset >= Size() || count == 0) {
        return 0;
    }
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, Size() - offset));
    if (m_capacity == 0 || count >= m_capacity) {
        // Bytes in memory, or a long run: straight to its destination rather than through the
        // buffer.
        return m_input.ReadAt(offset, dst, count);
    }
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        if (at < m_bufferStart || at >= m_bufferStart + m_bufferLength) {
            Fill(at);
            if (m_bufferLength == 0) {
                break;
            }
        }
        const std::size_t inBuffer = static_cast<std::size_t>(at - m_bufferStart);
        const std::size_t take = std::min(count - done, m_bufferLength - inBuffer);
        std::memcpy(dst + done, m_data + inBuffer, take);
        done += take;
    }
    return done;
}

const std::uint8_t* FileReader::ViewRefilled(std::uint64_t offset, std::size_t count) {
    // Bytes in memory are all in view already: what is not there is past the end.
    if (m_capacity == 0 || offset > Size() || Size() - offset < count || count > m_capacity) {
        return nullptr;
    }
    Fill(offset);
    if (m_bufferLength < count) {
        return nullptr;
    }
    return m_data + (offset - m_bufferStart);
}

} // namespace realmedia
