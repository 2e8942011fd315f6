// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Progress.h"

#include "report/Output.h"

#include <unistd.h>

#include <cstdio>

namespace report {

// Keeps one status line on standard error: Show erases and redraws it in place, and Clear wipes
// it. Without a terminal, which is tested once at construction, m_shown stays false, so Clear
// writes nothing either.
Progress::Progress() : m_terminal(::isatty(2) != 0) {}

void Progress::Show(std::size_t done, std::optional<std::size_t> found, const std::string& path) {
    if (!m_terminal) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A call within 100 ms of the last drawn line is dropped, not delayed, so a file that is read
    // quickly may never be named.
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

} // namespace report
