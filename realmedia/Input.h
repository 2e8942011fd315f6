// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace realmedia {

// The one source of a file's bytes for all the work done on it: a file opened once, read-only,
// through its descriptor, or bytes in memory (for tests and fuzzers). The header reading, the
// walks, the check, the measurement and the repair read from it; none of them opens a path.
// Reads are positioned (pread), so any number of readers over one input never disturb each
// other.
class Input {
public:
    // Opens the file without blocking on a FIFO; a file that cannot be opened, or is not a
    // regular file, is the file error. The size is the one the file has now: reads stop there.
    static Input Open(const std::string& path);
    // The bytes, viewed where they are (they must outlive the input); name stands for the file
    // in messages.
    static Input Viewing(std::span<const std::uint8_t> bytes, std::string name);
    // The bytes, held by the input.
    static Input Holding(std::vector<std::uint8_t> bytes, std::string name);

    Input(Input&& other) noexcept;
    Input& operator=(Input&& other) noexcept;
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The path it was opened by, or the name given to bytes in memory.
    const std::string& Path() const { return m_path; }
    std::uint64_t Size() const { return m_size; }
    // The open descriptor; -1 for bytes in memory.
    int Descriptor() const { return m_fd; }
    // The bytes in memory; nullptr for an opened file.
    const std::uint8_t* Bytes() const { return m_bytes; }
    // What fstat said when the file was opened (device, inode, mode, times); for bytes in
    // memory, only the size and a regular file's mode are set.
    const struct stat& Status() const { return m_status; }

    // Copies the bytes at 0-based offset to dst and returns how many there were: fewer than
    // count, down to none, when the input ends first. A failed read is the file error.
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) const;

    // How many files Input::Open has opened in this process, so far.
    static std::uint64_t Opened();

    // Told the count of bytes of every read of an opened file (not of bytes in memory), on the
    // thread that reads: what a progress report follows. One for the process; nullptr, the
    // default, tells none.
    using ReadWatch = void (*)(std::size_t bytes);
    static void WatchReads(ReadWatch watch);

private:
    Input() = default;
    [[noreturn]] void ReadFailed() const;

    std::string m_path;
    int m_fd = -1;
    const std::uint8_t* m_bytes = nullptr;
    std::vector<std::uint8_t> m_held;
    std::uint64_t m_size = 0;
    struct stat m_status {};
};

} // namespace realmedia
