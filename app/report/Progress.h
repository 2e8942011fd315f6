// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace report {

// The progress of the run on standard error, one line rewritten in place: files done of files
// found and the file being scanned. Nothing at all when standard error is not a terminal.
class Progress {
public:
    explicit Progress(std::size_t found);

    // Shows the line, at most ten times a second.
    void Show(std::size_t done, const std::string& path);
    // Removes the line, before other output and at the end.
    void Clear();

private:
    std::size_t m_found;
    bool m_terminal;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastShown{};
};

} // namespace report
