// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/FileList.h"

#include "analysis/AnalysisFile.h"
#include "analysis/TemporaryFiles.h"
#include "realmedia/Input.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <system_error>

namespace report {

namespace fs = std::filesystem;

namespace {

// Builds the entry that stands for an unreadable path. The text in what goes straight before the
// quoted path, so it brings its own trailing space: "folder " gives cannot read folder "x", and ""
// gives cannot read "x".
ListedFile Failed(const std::string& path, const std::string& what, const std::error_code& code) {
    return {path,
            false,
            realmedia::Error(realmedia::ErrorKind::FileError,
                             "cannot read " + what + "\"" + path + "\": " + code.message()),
            {},
            {}};
}

// below: the folder's path relative to the folder argument, "" for the argument itself.
// passed: the files that keep gave to other shards.
void Walk(const fs::path& folder, const std::string& below, bool rawAudio,
          const std::function<bool(const std::string&)>& keep, std::vector<ListedFile>& files,
          std::size_t& passed) {
    // A folder that cannot be opened adds an error entry instead of ending the walk. That entry
    // also keeps ListFiles from calling the folder empty.
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    if (code) {
        files.push_back(Failed(folder.string(), "folder ", code));
        return;
    }
    // Directory iteration has no specified order, so the names are gathered and sorted first; the
    // list then comes out the same on each run over the same tree. The comparison is by character
    // code, which puts "B.rm" before "a.rm".
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : entries) {
        names.push_back(entry.path());
    }
    std::sort(names.begin(), names.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    for (const fs::path& path : names) {
        if (analysis::IsTemporaryLeaf(path.filename().string())) {
            continue; // the program's own temporary file, never media
        }
        // For the argument "m", the file m/a/b.rm gets "a" on the first level and "a/b.rm" on the
        // second.
        const std::string relative =
            below.empty() ? path.filename().string() : below + "/" + path.filename().string();
        // The status of the entry itself, not of a link's target: a link to a folder is not
        // descended into, so links that form a circle cannot make the walk endless.
        const fs::file_status own = fs::symlink_status(path, code);
        if (!code && fs::is_directory(own)) {
            Walk(path, relative, rawAudio, keep, files, passed);
            continue;
        }
        // Asked after folders are handled and before the file is opened, so a shard still walks
        // the whole tree but reads nothing from files that belong to others. The count includes
        // entries that may not be media.
        if (keep && !keep(path.string())) {
            ++passed;
            continue;
        }
        // If the first status call failed, its error is kept and the target is not looked up.
        const fs::file_status target = code ? own : fs::status(path, code);
        if (code) {
            // A dangling or looping link, or an entry gone while walking.
            files.push_back(Failed(path.string(), "", code));
            continue;
        }
        if (!fs::is_regular_file(target)) {
            continue; // folders behind links, FIFOs, devices, sockets
        }
        // A file that cannot be opened or read is listed with its error, so it is reported rather
        // than passed over like a file of another kind.
        try {
            if (BeginsWithRealMedia(realmedia::Input::Open(path.string()), rawAudio)) {
                files.push_back({path.string(), false, std::nullopt, {}, relative});
            }
        } catch (const realmedia::Error& error) {
            files.push_back({path.string(), false, error, {}, relative});
        }
    }
}

} // namespace

bool BeginsWithRealMedia(const realmedia::Input& input, bool rawAudio) {
    std::array<std::uint8_t, 4> magic{};
    // Input shorter than four bytes is simply no match, not an error.
    if (input.ReadAt(0, magic.data(), magic.size()) != magic.size() || magic[0] != '.') {
        return false;
    }
    return (magic[1] == 'R' && magic[2] == 'M' && magic[3] == 'F') ||
           (rawAudio && magic[1] == 'r' && magic[2] == 'a' && magic[3] == 0xFD);
}

bool BeginsWithRmf(const realmedia::Input& input) {
    return BeginsWithRealMedia(input, false);
}

std::vector<ListedFile> ListFiles(const std::vector<std::string>& arguments,
                                  std::vector<std::string>* emptyFolders, bool rawAudio,
                                  const std::function<bool(const std::string&)>& keep) {
    std::vector<ListedFile> files;
    for (const std::string& argument : arguments) {
        std::error_code code;
        // This status follows links, so a link to a folder given as an argument is walked, unlike
        // one met inside a walk. A path that does not exist is no directory either and is listed
        // as a named file, to fail when it is read.
        if (fs::is_directory(fs::status(argument, code))) {
            const std::size_t before = files.size();
            std::size_t passed = 0;
            Walk(argument, "", rawAudio, keep, files, passed);
            // Error entries count as files here, and passed covers a folder whose files all went
            // to other shards.
            if (files.size() == before && passed == 0 && emptyFolders != nullptr) {
                emptyFolders->push_back(argument);
            }
        } else if (!keep || keep(argument)) {
            files.push_back(
                {argument, true, std::nullopt, {}, fs::path(argument).filename().string()});
        }
    }
    return files;
}

// Goes through the list in order with a map from the resolved analysis file name to the index of
// its first claimant. A third file with the same name is marked with the first one's path too,
// since a claim is never replaced.
void MarkCollidingSaves(std::vector<ListedFile>& files) {
    std::map<fs::path, std::size_t> claimed; // analysis file, the file that writes it
    for (std::size_t i = 0; i < files.size(); ++i) {
        ListedFile& file = files[i];
        std::error_code code;
        if (file.error || !fs::is_regular_file(file.path, code)) {
            continue; // it fails before any save, and claims no name
        }
        // Compared where the file system is: "./a.Analyse.txt" and "a.Analyse.txt" are one.
        const fs::path name = analysis::AnalysisFileName(file.path);
        // The weak form resolves links in the part of the path that exists and accepts a missing
        // rest, as the analysis file may not have been written yet. If resolving fails, names are
        // compared by spelling alone, with "./" and ".." folded.
        fs::path where = fs::weakly_canonical(fs::absolute(name, code), code);
        if (code) {
            where = name.lexically_normal();
        }
        const auto [found, added] = claimed.emplace(where, i);
        if (!added) {
            file.savedBy = files[found->second].path;
        }
    }
}

} // namespace report
