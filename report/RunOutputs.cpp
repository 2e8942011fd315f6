// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/RunOutputs.h"

#include "analysis/AnalysisFile.h"
#include "realmedia/Error.h"
#include "realmedia/Input.h"
#include "report/FileList.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

namespace report {

namespace fs = std::filesystem;

std::vector<RunOutput> OutputsOf(const Options& options) {
    static const std::string kNone;
    std::vector<RunOutput> outputs;
    for (const auto& [option, path] :
         {std::pair{"--output", &options.outputPath}, std::pair{"--joblog", &options.joblogPath},
          std::pair{"--plot", &options.plotPath},
          std::pair{"--contact-sheet",
                    options.mode == Mode::ContactSheet ? &options.picturesPath : &kNone}}) {
        if (!path->empty()) {
            outputs.push_back({option, *path});
        }
    }
    if (options.mode == Mode::Save) {
        for (const std::string& path : options.paths) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                outputs.push_back({"--save", analysis::AnalysisFileName(path)});
            }
        }
    }
    return outputs;
}

namespace {

// Whether the file at path begins as a RealMedia file or a raw RealAudio one.
bool IsRealMedia(const std::string& path) {
    try {
        return BeginsWithRealMedia(realmedia::Input::Open(path), true);
    } catch (const realmedia::Error&) {
        return false;
    }
}

// Whether the folder holds path, below it at any depth, by where both are on the file system.
bool FolderHolds(const std::string& folder, const std::string& path) {
    std::error_code code;
    const fs::path inner = fs::canonical(path, code);
    if (code) {
        return false;
    }
    const fs::path outer = fs::canonical(folder, code);
    if (code) {
        return false;
    }
    auto part = inner.begin();
    for (const fs::path& step : outer) {
        if (part == inner.end() || *part != step) {
            return false;
        }
        ++part;
    }
    return part != inner.end();
}

} // namespace

std::string OutputAmongInputs(const std::vector<RunOutput>& outputs,
                              const std::vector<std::string>& files, const std::string& list) {
    if (outputs.empty()) {
        return {};
    }
    // The inputs by device and inode: the first name given for each.
    std::map<std::pair<dev_t, ino_t>, std::string> named;
    std::vector<std::string> folders;
    const auto take = [&](const std::string& path, const std::string& shown) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return; // it fails as an input, and nothing writes over it
        }
        if (S_ISDIR(info.st_mode)) {
            folders.push_back(path);
        } else {
            named.emplace(std::pair{info.st_dev, info.st_ino}, shown);
        }
    };
    for (const std::string& file : files) {
        take(file, "\"" + file + "\", one of the files to read");
    }
    if (!list.empty() && list != "-") {
        take(list, "\"" + list + "\", the list of --files-from");
    }
    for (const RunOutput& output : outputs) {
        struct stat info {};
        if (::stat(output.path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
            continue; // a new file, or one that cannot be opened for writing anyway
        }
        std::string writes = output.option + " writes \"" + output.path + "\", which is ";
        const auto found = named.find(std::pair{info.st_dev, info.st_ino});
        if (found != named.end()) {
            return writes + found->second + "; nothing is written";
        }
        if (!S_ISREG(info.st_mode) || folders.empty() || !IsRealMedia(output.path)) {
            continue; // the walk of a folder reads only RealMedia files
        }
        for (const std::string& folder : folders) {
            if (FolderHolds(folder, output.path)) {
                return writes.append("a RealMedia file in \"")
                    .append(folder)
                    .append("\", one of the folders to read; nothing is written");
            }
        }
    }
    return {};
}

} // namespace report
