// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace report {

enum class Format { Text, Json, Csv };

// The exit statuses, as --help lists them.
inline constexpr int kExitAllRead = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
// --check: a file is damaged, and none failed; --repair: a damaged file could not be repaired;
// --remux: a copy left out frames that are not whole.
inline constexpr int kExitDamaged = 3;
// Ended early: by SIGINT or SIGTERM (128 + the signal), or because the reader of standard output
// closed its end (128 + SIGPIPE, as if the signal had ended the run, but quietly and cleanly).
inline constexpr int kExitSignalBase = 128;
inline constexpr int kExitReaderGone = kExitSignalBase + 13;

// What the run does with each file: one choice, made once by ParseOptions. A new mode is a
// value here, a row in the table of modes in Options.cpp, its work in a file of its own and its
// part in FileResult and the writers.
enum class Mode {
    Analysis,     // the analysis file (text), or its figures (JSON, CSV)
    Header,       // --header: the header report only
    Save,         // --save: the analysis file beside each file
    Check,        // --check: the integrity check instead of the analysis
    Repair,       // --repair DIR: the check, and a mended copy of each damaged file
    Remux,        // --remux DIR: a Matroska copy of each file
    Plot,         // --plot OUT: the bitrate picture of one file
    ContactSheet, // --contact-sheet OUT: the keyframes of one file in a grid
    Thumbnails,   // --thumbnails DIR: one picture per keyframe chosen
    Summary,      // --summarize: one report of the JSON lines of runs over a collection
    Frames,       // --frames: one record per video frame
    Gops,         // --gops: one record per GOP
    Playback,     // --playback: the frames, the GOPs and the buffer's answer, for people
};

// What --plot draws (--view): the windows' bitrate, every frame's size, every GOP's bitrate,
// or the player's buffer.
enum class PlotView { Windows, Frames, Gops, Buffer };

// The --plot picture's size in pixels (--plot-size WxH), within the drawing's bounds.
struct PlotSize {
    int width = 1200;
    int height = 500;
};

// Everything the command line chose.
struct Options {
    Mode mode = Mode::Analysis;
    Format format = Format::Text;
    std::string repairDir;          // Mode::Repair: the mended copies go here
    std::string remuxDir;           // Mode::Remux: the Matroska copies go here
    bool bestSubstream = false;     // --substream best
    std::int16_t windowSeconds = 1; // --window, 1 to 32
    std::int16_t ranges = 10;       // --ranges, 2 to 32767
    std::string decimalSeparator = ".";
    int codePage = 1252; // of the texts in the files, for the JSON output
    int jobs = 1;
    std::string plotPath; // Mode::Plot: the one FILE's bitrate goes into this picture
    PlotSize plotSize;    // --plot-size
    PlotView plotView = PlotView::Windows; // --view
    std::string picturesPath;              // --contact-sheet OUT, --thumbnails DIR
    int pictures = 16;                     // --pictures K: the keyframes they show
    std::vector<std::int32_t> atMs;        // --at: the keyframes nearest these times instead
    // --progress-lines: "progress DONE TOTAL" lines on standard error while one file is read.
    bool progressLines = false;
    // The buffer model's link rate and preroll (--link, --preroll); none: the file's own.
    std::optional<std::int64_t> linkBps;
    std::optional<std::int64_t> prerollMs;
    // --decode: --check and --repair decode every frame of every stream (on the copy, for a
    // repair), --frames gives each frame's outcome and picture checksum.
    bool decode = false;
    // Set by the program: --frames and --gops hand the records of the file at place `order` of
    // the run here as they go rather than holding them; false when the output failed.
    std::function<bool(std::size_t order, std::string_view records)> streamRecords;
    // Set by the program when the run reads one file: --progress-lines then writes its lines.
    bool oneFile = false;
    std::vector<std::string> paths; // files and folders, as given: bytes
    // Over a collection (Collection.cpp).
    std::string filesFrom;        // --files-from LIST, "-" standard input; empty: none
    bool nullSeparated = false;   // --null: LIST's names end with NUL bytes
    std::uint32_t shardIndex = 0; // --shard K/N: only the files of shard K of N
    std::uint32_t shardCount = 1;
    std::string outputPath;      // --output FILE; empty: standard output
    std::string joblogPath;      // --joblog FILE; empty: none
    bool resume = false;         // --resume
    bool stdoutTerminal = false; // names written there are escaped (TerminalSafe)
    bool stderrTerminal = false;
};

// The options, or the exit status when the run ends here (--help, --version, a usage error,
// whose message has gone to standard error). Reads argv as bytes: a file name that is no text
// of the locale reaches open() unchanged.
std::variant<Options, int> ParseOptions(int argc, const char* const* argv);

} // namespace report
