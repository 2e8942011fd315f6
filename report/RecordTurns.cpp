// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/RecordTurns.h"

#include "realmedia/Error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace report {

namespace {

// An unnamed file in $TMPDIR (else /tmp), gone with its last descriptor; -1 with errno set.
int OpenUnnamed() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    // A file system without unnamed files: a named one, removed at once.
    std::string name = folder + "/korvane-records-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(name.c_str());
    }
    return named;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

RecordTurns::RecordTurns(std::function<bool(std::string_view)> write, std::size_t heldInMemory)
    : m_write(std::move(write)), m_heldInMemory(heldInMemory) {}

RecordTurns::Held::~Held() {
    if (spill >= 0) {
        ::close(spill);
    }
}

bool RecordTurns::Records(std::size_t order, std::string_view bytes) {
    std::unique_lock lock(m_mutex);
    if (order == m_turn) {
        // The turn moves on only once this file is emitted: its worker writes alone until then.
        lock.unlock();
        return m_write(bytes);
    }
    Held& held = m_held[order];
    // The other workers need not wait for this one's temporary file.
    const std::lock_guard heldLock(held.mutex);
    lock.unlock();
    held.bytes += bytes;
    if (held.bytes.size() >= m_heldInMemory && !Spill(held)) {
        throw realmedia::Error(realmedia::ErrorKind::FileError,
                               std::string("cannot hold the records until their turn: ") +
                                   std::strerror(errno));
    }
    return true;
}

// Moves the held bytes into the file's temporary file. False with errno set, the bytes kept.
bool RecordTurns::Spill(Held& held) {
    if (held.spill < 0) {
        held.spill = OpenUnnamed();
        if (held.spill < 0) {
            return false;
        }
    }
    if (!WriteAll(held.spill, held.bytes)) {
        const int error = errno;
        // Whatever part went in is written again with the rest.
        if (::ftruncate(held.spill, static_cast<off_t>(held.spilled)) != 0 ||
            ::lseek(held.spill, static_cast<off_t>(held.spilled), SEEK_SET) < 0) {
            // Then the file cannot be trusted; the error fails the file in any case.
        }
        errno = error;
        return false;
    }
    held.spilled += held.bytes.size();
    held.bytes.clear();
    return true;
}

// The held bytes to the output: the temporary file's, then those in memory.
bool RecordTurns::WriteOut(Held& held) {
    if (held.spill >= 0) {
        std::vector<char> block(std::size_t{1} << 20);
        std::uint64_t at = 0;
        while (at < held.spilled) {
            const ssize_t got =
                ::pread(held.spill, block.data(), block.size(), static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                m_error = std::string("cannot read back the records held: ") +
                          std::strerror(got < 0 ? errno : EIO);
                return false;
            }
            if (!m_write(std::string_view(block.data(), static_cast<std::size_t>(got)))) {
                return false;
            }
            at += static_cast<std::uint64_t>(got);
        }
    }
    return held.bytes.empty() || m_write(held.bytes);
}

bool RecordTurns::Turn(std::size_t order) {
    const std::lock_guard lock(m_mutex);
    m_turn = order;
    const auto found = m_held.find(order);
    if (found == m_held.end()) {
        return true;
    }
    bool written = false;
    {
        const std::lock_guard heldLock(found->second.mutex);
        written = WriteOut(found->second);
    }
    m_held.erase(found);
    return written;
}

std::string RecordTurns::Error() const {
    const std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace report
