// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Progress.h"

#include "realmedia/Input.h"
#include "report/Output.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace report {

// Reports progress on standard error in two forms: a status line redrawn in place on a terminal,
// and plain lines driven by file reads. The second form publishes its object through g_lines and
// registers a static callback, which finds the object there, adds up bytes and passes a scaled
// figure to Line.
Progress::Progress() : m_terminal(::isatty(2) != 0) {}

void Progress::Show(std::size_t done, std::optional<std::size_t> found, const std::string& path) {
    if (!m_terminal) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A call that comes too soon is dropped, not deferred, so the file named may lag behind the
    // scan.
    if (now - m_lastShown < std::chrono::milliseconds(100)) {
        return;
    }
    m_lastShown = now;
    if (found) {
        std::fprintf(stderr, "\r\033[K%zu of %zu %s, scanning %s", done, *found,
                     *found == 1 ? "file" : "files", TerminalSafe(path).c_str());
    } else {
        std::fprintf(stderr, "\r\033[K%zu %s done, scanning %s", done, done == 1 ? "file" : "files",
                     TerminalSafe(path).c_str());
    }
    std::fflush(stderr);
    m_shown = true;
}

void Progress::Clear() {
    if (m_shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
}

namespace {

std::atomic<ProgressLines*> g_lines{nullptr};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ProgressLines::ProgressLines(std::uint64_t size, int readings)
    : m_size(size), m_readings(static_cast<std::uint64_t>(std::max(readings, 1))) {
    // The zero line goes out before reads are watched, so it comes first; g_lines is set before
    // the callback that needs it is registered.
    Line(0);
    m_lastNs = NowNs();
    g_lines = this;
    realmedia::Input::WatchReads(&ProgressLines::Read);
}

ProgressLines::~ProgressLines() {
    realmedia::Input::WatchReads(nullptr);
    g_lines = nullptr;
}

void ProgressLines::Finish() {
    realmedia::Input::WatchReads(nullptr);
    Line(m_size);
}

void ProgressLines::Read(std::size_t bytes) {
    ProgressLines* lines = g_lines.load(std::memory_order_relaxed);
    if (lines == nullptr) {
        return;
    }
    const std::uint64_t read = lines->m_read.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    const std::int64_t now = NowNs();
    // Threads that load the same time compete in the exchange and one wins; the losers' bytes are
    // already counted for a later line.
    std::int64_t last = lines->m_lastNs.load(std::memory_order_relaxed);
    // One thread of those reading writes each line.
    if (now - last < 100'000'000 ||
        !lines->m_lastNs.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
        return;
    }
    // With size 1000 and 2 readings, 1500 bytes read give 750, and 2600 give 1300, capped to 1000.
    lines->Line(std::min(read / lines->m_readings, lines->m_size));
}

void ProgressLines::Line(std::uint64_t done) {
    done = std::max(done, m_shown.load(std::memory_order_relaxed));
    m_shown.store(done, std::memory_order_relaxed);
    // Two 20-digit numbers need 52 bytes with the terminator.
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "progress %" PRIu64 " %" PRIu64 "\n", done, m_size);
    // One write, so that no other line of standard error splits it; a failure here has no
    // better place to go.
    [[maybe_unused]] const ssize_t written = ::write(2, line, static_cast<std::size_t>(length));
}

} // namespace report
