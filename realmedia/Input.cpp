// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Input.h"

#include "realmedia/Error.h"
#include "realmedia/NameText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace realmedia {

// The build asks for 64-bit file offsets everywhere; a 32-bit off_t would wrap past 2 GiB.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits: build with _FILE_OFFSET_BITS=64");

namespace {

std::atomic<std::uint64_t> g_opened{0};
std::atomic<Input::ReadWatch> g_readWatch{nullptr};

// Where empty bytes in memory are: never nullptr, which marks an opened file.
const std::uint8_t kNoBytes = 0;

} // namespace

Input Input::Open(const std::string& path) {
    Input input;
    input.m_path = path;
    // Non-blocking, so that a FIFO or device typed into the path box cannot hang the open;
    // a regular file reads the same either way.
    input.m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (input.m_fd < 0) {
        throw Error(ErrorKind::FileError,
                    "cannot open " + QuotedName(path) + ": " + std::strerror(errno));
    }
    g_opened.fetch_add(1, std::memory_order_relaxed);
    if (::fstat(input.m_fd, &input.m_status) != 0) {
        throw Error(ErrorKind::FileError,
                    "cannot open " + QuotedName(path) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(input.m_status.st_mode)) {
        throw Error(ErrorKind::FileError,
                    "cannot open " + QuotedName(path) + ": not a regular file");
    }
    input.m_size = static_cast<std::uint64_t>(input.m_status.st_size);
    return input;
}

Input Input::Viewing(std::span<const std::uint8_t> bytes, std::string name) {
    Input input;
    input.m_path = std::move(name);
    input.m_bytes = bytes.empty() ? &kNoBytes : bytes.data();
    input.m_size = bytes.size();
    input.m_status.st_mode = S_IFREG | 0644;
    input.m_status.st_size = static_cast<off_t>(bytes.size());
    return input;
}

Input Input::Holding(std::vector<std::uint8_t> bytes, std::string name) {
    Input input = Viewing({}, std::move(name));
    input.m_held = std::move(bytes);
    input.m_bytes = input.m_held.empty() ? &kNoBytes : input.m_held.data();
    input.m_size = input.m_held.size();
    input.m_status.st_size = static_cast<off_t>(input.m_held.size());
    return input;
}

// A moved vector keeps its storage, so the view of held bytes stays valid.
Input::Input(Input&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)),
      m_bytes(std::exchange(other.m_bytes, nullptr)), m_held(std::move(other.m_held)),
      m_size(std::exchange(other.m_size, 0)), m_status(other.m_status) {}

Input& Input::operator=(Input&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_bytes = std::exchange(other.m_bytes, nullptr);
        m_held = std::move(other.m_held);
        m_size = std::exchange(other.m_size, 0);
        m_status = other.m_status;
    }
    return *this;
}

Input::~Input() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void Input::ReadFailed() const {
    throw Error(ErrorKind::FileError,
                "cannot read " + QuotedName(m_path) + ": " + std::strerror(errno));
}

std::size_t Input::ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) const {
    if (offset >= m_size || count == 0) {
        return 0;
    }
    // Never past the size the file had when it was opened, so that every read is of that file.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    if (m_fd < 0) {
        std::memcpy(dst, m_bytes + offset, count);
        return count;
    }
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
            break; // the file shrank while open
        }
        done += static_cast<std::size_t>(got);
    }
    if (const ReadWatch watch = g_readWatch.load(std::memory_order_relaxed)) {
        watch(done);
    }
    return done;
}

void Input::WatchReads(ReadWatch watch) {
    g_readWatch.store(watch, std::memory_order_relaxed);
}

std::uint64_t Input::Opened() {
    return g_opened.load(std::memory_order_relaxed);
}

} // namespace realmedia
