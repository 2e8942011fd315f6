// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Analyse.h"

#include "realmedia/NameText.h"
#include "report/Modes.h"
#include "report/Progress.h"

#include <sys/stat.h>

#include <new>
#include <optional>

namespace report {

namespace {

// The file's one input, its size in result. A file that cannot be opened still gives the size
// that its folder entry shows, beside the error.
realmedia::Input Open(const std::string& path, FileResult& result) {
    try {
        realmedia::Input input = realmedia::Input::Open(path);
        result.size = input.Size();
        return input;
    } catch (const realmedia::Error&) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            result.size = static_cast<std::uint64_t>(info.st_size);
        }
        throw;
    }
}

// How many times the mode reads the file through, for --progress-lines: the check reads it
// once, the decoding once more; a repair checks the original and then the copy it wrote (whose
// bytes the kernel copies, unread), which is decoded when --decode is given; the remux reads the
// file once.
int ReadingsOf(const Options& options) {
    switch (options.mode) {
    case Mode::Check:
        return options.decode ? 2 : 1;
    case Mode::Repair:
        return options.decode ? 3 : 2;
    case Mode::Remux:
    case Mode::Analysis: // --progress-lines goes with the three above; the others read once
    case Mode::Header:
    case Mode::Save:
    case Mode::Plot:
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary:
    case Mode::Frames:
    case Mode::Gops:
    case Mode::Playback:
        break;
    }
    return 1;
}

void Read(const ListedFile& file, const Options& options, FileResult& result) {
    if (file.error) {
        throw *file.error;
    }
    // The file is opened once: every mode reads this input, the folder walk's when it opened it.
    std::optional<realmedia::Input> opened;
    if (!file.input) {
        opened = Open(file.path, result);
    }
    const realmedia::Input& input = file.input ? *file.input : *opened;
    result.size = input.Size();
    if (file.named && options.mode != Mode::Check && options.mode != Mode::Repair &&
        options.mode != Mode::Remux) {
        result.beginsWithRmf = BeginsWithRmf(input);
    }
    std::optional<ProgressLines> lines;
    if (options.progressLines && options.oneFile) {
        lines.emplace(input.Size(), ReadingsOf(options));
    }
    switch (options.mode) {
    case Mode::Header:
        ReadHeaderPart(file, input, options, result);
        return;
    case Mode::Save:
        RunSaveMode(file, input, options, result);
        return;
    case Mode::Check:
        RunCheckMode(file, input, options, result);
        break;
    case Mode::Repair:
        RunRepairMode(file, input, options, result);
        break;
    case Mode::Remux:
        RunRemuxMode(file, input, options, result);
        break;
    case Mode::Frames:
    case Mode::Gops:
    case Mode::Playback:
        RunFramesMode(file, input, options, result);
        return;
    case Mode::Analysis:
    case Mode::Plot: // drawn by its own command, never file by file
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary: // reads JSON lines, never media files
        RunAnalysisMode(file, input, options, result);
        break;
    }
    if (lines) {
        lines->Finish();
    }
}

} // namespace

FileResult AnalyseFile(const ListedFile& file, const Options& options) {
    FileResult result;
    result.path = file.path;
    try {
        Read(file, options, result);
    } catch (const realmedia::Error& error) {
        result.error = error;
    } catch (const std::bad_alloc&) {
        result.error =
            realmedia::Error(realmedia::ErrorKind::OutOfMemory,
                             "not enough memory to read " + realmedia::QuotedName(file.path));
    }
    return result;
}

} // namespace report
