// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Analyse.h"

#include "app/report/Modes.h"

#include <sys/stat.h>

#include <new>

namespace report {

namespace {

// Fills result in place and reports failure by throwing, so whatever was set before the throw
// stays in the result that AnalyseFile returns.
void Read(const ListedFile& file, const Options& options, FileResult& result) {
    if (file.error) {
        throw *file.error;
    }
    // A file found by a folder walk had its first bytes tested before it was listed, so only a
    // named one is looked at here.
    if (file.named && options.mode != Mode::Check && options.mode != Mode::Repair) {
        try {
            result.beginsWithRmf = BeginsWithRmf(file.path);
        } catch (const realmedia::Error&) {
            // The header read reports what is wrong with the file.
        }
    }
    // The size is taken only from a regular file; for a pipe, a device or a failed stat the field
    // keeps its initial value, and the mode still runs.
    struct stat info {};
    if (::stat(file.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        result.size = static_cast<std::uint64_t>(info.st_size);
    }
    switch (options.mode) {
    case Mode::Header:
        ReadHeaderPart(file, options, result);
        return;
    case Mode::Save:
        RunSaveMode(file, options, result);
        return;
    case Mode::Check:
        RunCheckMode(file, options, result);
        return;
    case Mode::Repair:
        RunRepairMode(file, options, result);
        return;
    case Mode::Frames:
    case Mode::Gops:
    case Mode::Playback:
        RunFramesMode(file, options, result);
        return;
    case Mode::Analysis:
    case Mode::Plot:    // drawn by its own command, never file by file
    case Mode::Summary: // reads JSON lines, never media files
        break;
    }
    RunAnalysisMode(file, options, result);
}

} // namespace

// Turns a realmedia::Error or exhausted memory into result.error, so one bad file yields a result
// like any other. Other exception types pass through to the caller.
FileResult AnalyseFile(const ListedFile& file, const Options& options) {
    FileResult result;
    result.path = file.path;
    try {
        Read(file, options, result);
    } catch (const realmedia::Error& error) {
        result.error = error;
    } catch (const std::bad_alloc&) {
        result.error = realmedia::Error(realmedia::ErrorKind::OutOfMemory,
                                        "not enough memory to read \"" + file.path + "\"");
    }
    return result;
}

} // namespace report
