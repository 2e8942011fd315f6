// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Writers.h"

#include "app/report/CheckText.h"

namespace report {

// Turns one file's result into output text, error text and the failed and damaged flags.
// WriteResult chooses the writer by format; WriteText, the plain-text one, puts warnings and
// errors in err, apart from the report in out.
std::string WarningLines(const FileResult& result) {
    if (result.beginsWithRmf) {
        return {};
    }
    return "korvane-report: " + result.path + " does not begin with .RMF; read anyway\n";
}

std::string ErrorLine(const FileResult& result) {
    if (!result.error) {
        return {};
    }
    return "korvane-report: " + result.path + ": " + result.error->what() + "\n";
}

FileOutput WriteText(const FileResult& result, const Options& options) {
    FileOutput output;
    output.err = WarningLines(result);
    // An error outranks any other result: out stays empty, and err may hold the warning followed
    // by the error.
    if (result.error) {
        output.err += ErrorLine(result);
        output.failed = true;
    } else if (result.check) {
        output.out = CheckText(result.path, *result.check);
        // A damaged file does not set failed.
        output.damaged = result.check->verdict == integrity::Verdict::Damaged;
    } else if (options.headerOnly) {
        // With headerOnly and save both set, the header report wins.
        output.out = result.headerReport;
    } else if (options.save) {
        output.out = result.savedName + "\n";
    } else {
        // Reached only when no case above applies; analysis must then be set.
        output.out = analysis::AnalysisFileContent(result.analysis->snapshot);
    }
    return output;
}

std::string OutputStart(const Options& options) {
    return options.format == Format::Csv ? "file,window,end_ms,bitrate,frames\n" : "";
}

FileOutput WriteResult(const FileResult& result, const Options& options) {
    switch (options.format) {
    case Format::Json:
        return WriteJson(result, options);
    case Format::Csv:
        return WriteCsv(result, options);
    case Format::Text:
        break;
    }
    return WriteText(result, options);
}

} // namespace report
