// SPDX-License-Identifier: GPL-3.0-or-later
#include "remux/FileOutput.h"

#include "realmedia/Error.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace remux {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A write of at least this many bytes (a cluster) goes out as it is, with what the buffer holds.
constexpr std::size_t kDirectBytes = std::size_t{64} << 10;
// The disk is started on what is written every this many bytes, so that the flush at the end
// of the copy waits for little more than the last of them.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{16} << 20;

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
    if (size >= kDirectBytes) {
        // What the buffer holds and these bytes in one write, without a copy of them.
        WriteAt(m_buffer.data(), m_buffer.size(), bytes, size, m_bufferAt);
        m_buffer.clear();
        m_position += size;
        m_bufferAt = m_position;
        return size;
    }
    if (m_buffer.size() + size > kBufferBytes) {
        Flush();
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    m_position += size;
    return size;
}

void FileOutput::Flush() {
    WriteAt(m_buffer.data(), m_buffer.size(), nullptr, 0, m_bufferAt);
    m_bufferAt += m_buffer.size();
    m_buffer.clear();
}

void FileOutput::WriteAt(const std::uint8_t* first, std::size_t firstSize,
                         const std::uint8_t* second, std::size_t secondSize, std::uint64_t offset) {
    iovec parts[2] = {{const_cast<std::uint8_t*>(first), firstSize},
                      {const_cast<std::uint8_t*>(second), secondSize}};
    int at = 0;
    while (at < 2) {
        if (parts[at].iov_len == 0) {
            ++at;
            continue;
        }
        const ssize_t n = ::pwritev(m_fd, parts + at, 2 - at, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            throw realmedia::Error(realmedia::ErrorKind::FileError,
                                   "cannot write \"" + m_name + "\": " + std::strerror(error));
        }
        offset += static_cast<std::uint64_t>(n);
        auto left = static_cast<std::size_t>(n);
        while (at < 2 && left >= parts[at].iov_len) {
            left -= parts[at].iov_len;
            parts[at].iov_len = 0;
            ++at;
        }
        if (at < 2) {
            parts[at].iov_base = static_cast<std::uint8_t*>(parts[at].iov_base) + left;
            parts[at].iov_len -= left;
        }
    }
    m_size = std::max(m_size, offset);
    if (m_size - m_writebackFrom >= kWritebackBytes) {
        // Only a start: a file system that cannot is flushed all the same, and the flush checks.
        ::sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom),
                          static_cast<off_t>(m_size - m_writebackFrom), SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_size;
    }
}

} // namespace remux
