// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace report {

enum class Format { Text, Json, Csv };

// The exit statuses, as --help lists them.
inline constexpr int kExitAllRead = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
// --check: a file is damaged, and none failed; --repair: a damaged file could not be repaired.
inline constexpr int kExitDamaged = 3;
// Ended early: by SIGINT or SIGTERM (128 + the signal), or because the reader of standard output
// closed its end (128 + SIGPIPE, as if the signal had ended the run, but quietly and cleanly).
inline constexpr int kExitSignalBase = 128;
inline constexpr int kExitReaderGone = kExitSignalBase + 13;

// Everything the command line chose. A new mode is a member here, its option in ParseOptions
// and its part in FileResult and the writers.
struct Options {
    Format format = Format::Text;
    bool headerOnly = false;
    bool save = false;
    bool check = false;           // the integrity check instead of the analysis
    std::string repairDir;        // --repair: mended copies go here; empty: no repair
    std::string windowSize = "1"; // as typed; an integer from 1 to 32
    std::string ranges = "10";    // as typed; an integer from 2 to 32767
    std::string decimalSeparator = ".";
    int codePage = 1252; // of the texts in the files, for the JSON output
    int jobs = 1;
    std::string plotPath;              // --plot: draw the one FILE's bitrate into this picture
    std::string plotSize = "1200x500"; // --plot-size
    std::vector<std::string> paths;    // files and folders, as given: bytes
    bool stdoutTerminal = false;       // names written there are escaped (TerminalSafe)
    bool stderrTerminal = false;
};

// The options, or the exit status when the run ends here (--help, --version, a usage error,
// whose message has gone to standard error). Reads argv as bytes: a file name that is no text
// of the locale reaches open() unchanged.
std::variant<Options, int> ParseOptions(int argc, const char* const* argv);

} // namespace report
