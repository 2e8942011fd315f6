// SPDX-License-Identifier: GPL-3.0-or-later
#include "remux/FileOutput.h"

#include "realmedia/Error.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace remux {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

} // namespace

FileOutput::FileOutput(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {
    m_buffer.reserve(kBufferBytes);
}

std::uint32_t FileOutput::read(void* /*buffer*/, size_t /*size*/) {
    throw realmedia::Error(realmedia::ErrorKind::FileError,
                           "\"" + m_name + "\" is written, never read back");
}

void FileOutput::setFilePointer(std::int64_t offset, libebml::seek_mode mode) {
    std::int64_t base = 0;
    if (mode == libebml::seek_current) {
        base = static_cast<std::int64_t>(m_position);
    } else if (mode == libebml::seek_end) {
        base = static_cast<std::int64_t>(std::max(m_size, m_bufferAt + m_buffer.size()));
    }
    const std::int64_t to = base + offset;
    if (to < 0) {
        throw realmedia::Error(realmedia::ErrorKind::FileError,
                               "a write before the start of \"" + m_name + "\"");
    }
    m_position = static_cast<std::uint64_t>(to);
}

size_t FileOutput::write(const void* buffer, size_t size) {
    if (m_position != m_bufferAt + m_buffer.size()) {
        Flush();
        m_bufferAt = m_position;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (m_buffer.size() + size > kBufferBytes) {
        Flush();
        m_bufferAt = m_position;
        if (size >= kBufferBytes) {
            // Large enough to go out as it is.
            m_buffer.assign(bytes, bytes + size);
            Flush();
            m_position += size;
            m_bufferAt = m_position;
            return size;
        }
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    m_position += size;
    return size;
}

void FileOutput::Flush() {
    const std::uint8_t* at = m_buffer.data();
    std::size_t left = m_buffer.size();
    std::uint64_t offset = m_bufferAt;
    while (left > 0) {
        const ssize_t n = ::pwrite(m_fd, at, left, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            throw realmedia::Error(realmedia::ErrorKind::FileError,
                                   "cannot write \"" + m_name + "\": " + std::strerror(error));
        }
        at += n;
        offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::size_t>(n);
    }
    m_size = std::max(m_size, offset);
    m_bufferAt = offset;
    m_buffer.clear();
}

} // namespace remux
