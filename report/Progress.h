// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

// --progress-lines: how far the run has read one file, for a program that runs korvane-report
// and shows it, as lines "progress DONE TOTAL" on standard error, each written whole at once.
// TOTAL is the file's size; DONE counts the bytes read from opened files (the file, and the
// copy a repair writes and checks) in the file's size: the bytes read over the readings the run
// makes of the file. The first line has DONE 0, then at most ten lines a second follow; DONE
// never falls and never passes TOTAL, and Finish writes DONE = TOTAL. One at a time.
class ProgressLines {
public:
    // Follows every read of an opened file from now on, for a run that reads size bytes
    // readings times.
    ProgressLines(std::uint64_t size, int readings);
    ~ProgressLines(); // follows no more
    ProgressLines(const ProgressLines&) = delete;
    ProgressLines& operator=(const ProgressLines&) = delete;

    // The last line, once the run is through the file.
    void Finish();

private:
    static void Read(std::size_t bytes);
    void Line(std::uint64_t done);

    std::uint64_t m_size;
    std::uint64_t m_readings;
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<std::int64_t> m_lastNs{0}; // when the last line went out, on the steady clock
    std::atomic<std::uint64_t> m_shown{0}; // the DONE of the last line
};

} // namespace report
