// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace report {

// The progress of the run on standard error, one line rewritten in place: files done of files
// found (once the files are all known: they are found as the run goes) and the file being
// scanned. Nothing at all when standard error is not a terminal.
class Progress {
public:
    Progress();

    // Shows the line, at most ten times a second; found is nothing while files are still looked
    // for.
    void Show(std::size_t done, std::optional<std::size_t> found, const std::string& path);
    // Removes the line, before other output and at the end.
    void Clear();

private:
    bool m_terminal;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastShown{};
};

} // namespace report
