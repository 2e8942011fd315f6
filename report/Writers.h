// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/FileResult.h"
#include "report/Options.h"

#include <QJsonObject>

#include <string>

namespace report {

// What one file adds to the run's output, written in the order of the files.
struct FileOutput {
    std::string out; // standard output
    std::string err; // standard error
    bool failed = false;
    bool damaged = false; // --check found an error in the file
    std::string copy;     // --repair: the copy written, which the output's record names
};

// The lines for standard error every format shares: the warning for a named file that is not
// RealMedia and, unless the format carries it, the error line; names escaped on a terminal.
std::string WarningLines(const FileResult& result, const Options& options);
std::string ErrorLine(const FileResult& result, const Options& options);
// For the formats without members for it: when the analysis stopped short of the file's
// packets, where and why, with the count of the file's packet walk (the check's), as "FILE: the
// analysis stops at byte X, where the data is damaged: N packets are sound (M announced), K of
// them after it; --check tells more" (or "where the file is cut", or ": the header announces M
// packets; the data section holds N"); for a file cut before its data section, "FILE: the
// packets end at byte X after 0 of M announced; --check tells more"; else "".
std::string ShortWalkLine(const FileResult& result, const Options& options);
// For the formats without members for it: "FILE: no video stream: the analysis measures stream
// 0, audio/x-pn-realaudio" when the analysis measured a stream that is not video, else "".
std::string NoVideoLine(const FileResult& result, const Options& options);

// For the formats without members for it: for a file whose analysed stream ends before its first
// window does, "FILE: shorter than one window of N s: the analysis lists no window" (the analysis
// leaves out the last window, still open when the packets end), else "". The JSON's empty
// analysis.windows says as much.
std::string NoWindowLine(const FileResult& result, const Options& options);
// --frames and --gops of a file without a RealVideo stream: "FILE: no RealVideo stream: no frame
// to list" (or "no GOP"), else "".
std::string NoFramesLine(const FileResult& result, const Options& options);

// One writer per format. Each is called on the thread that read the file.
FileOutput WriteText(const FileResult& result, const Options& options);
FileOutput WriteJson(const FileResult& result, const Options& options);
FileOutput WriteCsv(const FileResult& result, const Options& options);

// The "header" member of the JSON record of a file with a header (or a raw RealAudio one), for a
// reader that shows it as a tree; an empty object without one.
QJsonObject HeaderJson(const FileResult& result, int codePage);

// What the output begins with, before the first file's part: the CSV header row.
std::string OutputStart(const Options& options);

// The writer of the options' format.
FileOutput WriteResult(const FileResult& result, const Options& options);

// A CSV field, quoted as RFC 4180 asks when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

} // namespace report
