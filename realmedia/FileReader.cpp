// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/FileReader.h"

#include "realmedia/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace realmedia {

// The build asks for 64-bit file offsets everywhere; a 32-bit off_t would wrap past 2 GiB.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

FileReader::FileReader(const std::string& path, std::size_t bufferSize) : m_path(path) {
    // Non-blocking, so that a FIFO or device typed into the path box cannot hang the open;
    // a regular file reads the same either way.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        throw Error(ErrorKind::FileError, "cannot open \"" + path + "\": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        throw Error(ErrorKind::FileError, "cannot open \"" + path + "\": not a regular file");
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
    // Reads stop at the size seen here, so a buffer larger than the file is never filled.
    m_buffer.resize(static_cast<std::size_t>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(bufferSize, m_size), 16)));
}

FileReader::~FileReader() {
    ::close(m_fd);
}

void FileReader::ReadFailed() const {
    throw Error(ErrorKind::FileError, "cannot read \"" + m_path + "\": " + std::strerror(errno));
}

void FileReader::Fill(std::uint64_t offset) {
    m_bufferStart = offset;
    m_bufferLength = 0;
    // Never past the size the file had when it was opened, so that a view is always of it.
    while (m_bufferLength < m_buffer.size() && offset + m_bufferLength < m_size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(
            m_buffer.size() - m_bufferLength, m_size - offset - m_bufferLength));
        const ssize_t got = ::pread(m_fd, m_buffer.data() + m_bufferLength, want,
                                    static_cast<off_t>(offset + m_bufferLength));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ReadFailed();
        }
        if (got == 0) {
            break; // the file shrank while open
        }
        m_bufferLength += static_cast<std::size_t>(got);
    }
}

std::size_t FileReader::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
    if (offset >= m_size || count == 0) {
        return 0;
    }
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    if (count >= m_buffer.size()) {
        // A long run goes straight to its destination rather than through the buffer.
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(m_fd, dst + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                ReadFailed();
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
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
        std::memcpy(dst + done, m_buffer.data() + inBuffer, take);
        done += take;
    }
    return done;
}

const std::uint8_t* FileReader::ViewRefilled(std::uint64_t offset, std::size_t count) {
    if (offset > m_size || m_size - offset < count || count > m_buffer.size()) {
        return nullptr;
    }
    Fill(offset);
    if (m_bufferLength < count) {
        return nullptr;
    }
    return m_buffer.data() + (offset - m_bufferStart);
}

} // namespace realmedia
