// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Writers.h"

#include "report/Output.h"

#include "realmedia/NumberText.h"

namespace report {

// Writes one file's result as CSV rows, with its warnings and errors kept apart in the err text.
// CsvField quotes only text that holds a comma, quote or line break and doubles inner quotes, so
// a"b becomes "a""b". WriteCsv passes on ready-made records for frames and GOPs, and builds one
// row per window for an analysis.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

FileOutput WriteCsv(const FileResult& result, const Options& options) {
    FileOutput output;
    output.err = WarningLines(result, options);
    if (result.error) {
        output.err += ErrorLine(result, options);
        output.failed = true;
        output.out = result.records; // --frames, --gops: those made before the error
        return output;
    }
    // The switch has no default, so compilers that warn about unhandled enumerators point here
    // when a mode is added.
    switch (options.mode) {
    case Mode::Frames:
    case Mode::Gops:
        output.out = result.records;
        output.err += NoFramesLine(result, options);
        return output;
    case Mode::Analysis:
        break;
    case Mode::Header: // no CSV form: ParseOptions refuses these
    case Mode::Save:
    case Mode::Check:
    case Mode::Repair:
    case Mode::Remux:
    case Mode::Plot:
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary:
    case Mode::Playback:
        return output;
    }
    // On a terminal the name's control bytes show escaped, as in every other line.
    const std::string file =
        CsvField(options.stdoutTerminal ? TerminalSafe(result.path) : result.path);
    // An analysis result without an error must carry its analysis, which is used here untested.
    const std::vector<analysis::ListedWindow>& windows = result.analysis->analysis.windows;
    if (windows.empty()) {
        // Four commas make five fields, the same number as in a window's row.
        output.out = file + ",,,,\n"; // read, without a window: a script still sees the file
    }
    std::int64_t ordinal = 0;
    // The ordinal is raised before it is written, so windows count from 1.
    for (const analysis::ListedWindow& window : windows) {
        output.out += file + "," + realmedia::DecimalText(++ordinal) + "," +
                      realmedia::DecimalText(window.endMs) + "," +
                      realmedia::DecimalText(window.bitrate) + "," +
                      realmedia::DecimalText(window.frames) + "\n";
    }
    output.err += NoVideoLine(result, options) + ShortWalkLine(result, options) +
                  NoWindowLine(result, options);
    return output;
}

} // namespace report
