// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Analyse.h"

#include "realmedia/NameText.h"
#include "report/Modes.h"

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
    switch (options.mode) {
    case Mode::Header:
        ReadHeaderPart(file, input, options, result);
        return;
    case Mode::Save:
        RunSaveMode(file, input, options, result);
        return;
    case Mode::Check:
        RunCheckMode(file, input, options, result);
        return;
    case Mode::Repair:
        RunRepairMode(file, input, options, result);
        return;
    case Mode::Remux:
        RunRemuxMode(file, input, options, result);
        return;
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
        break;
    }
    RunAnalysisMode(file, input, options, result);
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
