// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/RecordOutput.h"
#include "realmedia/NameText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace report {

// Sends the records of a run to standard output or to a file, and keeps m_end at the offset where
// the last whole record ends. While m_fd is negative, Write and Close go to standard output;
// Failed, ReaderGone and ErrorLine go by m_path instead, which outlives the descriptor. The first
// failure on the file stays in m_error and stops later writes. The destructor only closes a
// descriptor that Close did not, with no sync and no error reported.
RecordOutput::~RecordOutput() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool RecordOutput::Open(const std::string& path, std::optional<std::uint64_t> keep,
                        std::string& error) {
    // With keep the file is opened without O_TRUNC, because its old size has to be compared with
    // keep before anything is cut.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (keep ? 0 : O_TRUNC);
    m_fd = ::open(path.c_str(), flags, 0666);
    if (m_fd < 0) {
        error = "cannot open " + realmedia::QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    m_path = path;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        error = "cannot look at " + realmedia::QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Without this test ftruncate or the seek would go past the end and leave a gap of zero bytes:
    // keep 500 on a file of 300 bytes is refused here.
    if (keep && *keep > size) {
        error = realmedia::QuotedName(path) + " is shorter (" + std::to_string(size) +
                " bytes) than the records its job log names (" + std::to_string(*keep) +
                " bytes): it is not the output of that log";
        return false;
    }
    // With keep 300 and 450 bytes in the file, the last 150 are cut and the offset is moved to
    // 300, since a new descriptor starts at 0.
    m_end = keep ? *keep : 0;
    // Without keep the file was emptied (or is no regular file: a pipe, /dev/stdout).
    if (keep && ((*keep < size && ::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0) ||
                 ::lseek(m_fd, static_cast<off_t>(m_end), SEEK_SET) < 0)) {
        error = "cannot cut " + realmedia::QuotedName(path) +
                " after its last whole record: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RecordOutput::Write(std::string_view record) {
    if (m_fd < 0) {
        const bool written = m_standard.Write(record);
        if (written) {
            m_end += record.size();
        }
        return written;
    }
    std::string_view rest = record;
    // One write may take only part of the record, so the loop goes on with what is left. After an
    // earlier failure it is not entered at all.
    while (m_error == 0 && !rest.empty()) {
        const ssize_t written = ::write(m_fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands for it.
            m_error = written < 0 ? errno : EIO;
            // Not half a record: the file ends where the last whole one did.
            if (::ftruncate(m_fd, static_cast<off_t>(m_end)) != 0) {
                // Then the file is left as it is; the error already fails the run.
            }
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (m_error == 0) {
        // Moves only after the whole record is in, so that m_end is a place the file can be cut
        // to.
        m_end += record.size();
    }
    return m_error == 0;
}

bool RecordOutput::Sync() {
    if (m_fd < 0) {
        return m_path.empty() || m_error == 0;
    }
    if (m_error == 0 && ::fsync(m_fd) != 0 && errno != EINVAL) {
        m_error = errno; // EINVAL: a pipe or a device, which keeps nothing to sync
    }
    // A file this run created is durable once the folder's entry of it is.
    const std::size_t slash = m_path.rfind('/');
    // "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
    const std::string folder =
        slash == std::string::npos ? std::string(".") : m_path.substr(0, slash == 0 ? 1 : slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (m_error == 0 && ::fsync(dir) != 0 && errno != EINVAL) {
            m_error = errno;
        }
        ::close(dir);
    }
    return m_error == 0;
}

bool RecordOutput::Close() {
    if (m_fd < 0) {
        return m_standard.Close();
    }
    Sync();
    if (::close(m_fd) != 0 && errno != EINTR && m_error == 0) {
        m_error = errno;
    }
    // Keeps the destructor from closing the same descriptor number twice.
    m_fd = -1;
    return m_error == 0;
}

void RecordOutput::CutBack(std::uint64_t end) {
    struct stat info {};
    // An end at or past m_end is refused, since ftruncate would lengthen the file.
    if (m_fd < 0 || end >= m_end || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    if (::ftruncate(m_fd, static_cast<off_t>(end)) == 0) {
        m_end = end;
    }
}

bool RecordOutput::Failed() const {
    return m_path.empty() ? m_standard.Failed() : m_error != 0;
}

bool RecordOutput::ReaderGone() const {
    return m_path.empty() && m_standard.ReaderGone();
}

std::string RecordOutput::ErrorLine() const {
    if (m_path.empty()) {
        return m_standard.ErrorLine();
    }
    return OutputLine("korvane-report: cannot write " + realmedia::QuotedName(m_path) + ": " +
                          std::strerror(m_error),
                      ::isatty(2) != 0);
}

} // namespace report
