// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/FileList.h"

#include "analysis/AnalysisFile.h"
#include "analysis/TemporaryFiles.h"
#include "realmedia/Input.h"
#include "realmedia/NameText.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <system_error>

namespace report {

namespace fs = std::filesystem;

namespace {

// Turns the arguments of a run into the files to read, one at a time. Next takes an argument,
// gives one that is no folder as it stands, and walks a folder depth first on the stack m_open,
// one sorted level per open folder, until there is a file or an error to give. Results leave
// through Give, which attaches the names of earlier folder arguments that gave nothing. ListFiles
// drains such a source into a vector, and SaveClaims, fed files in run order, finds those that
// would write the same analysis file.
ListedFile Failed(const std::string& path, const std::string& what, const std::error_code& code) {
    return {path,
            false,
            realmedia::Error(realmedia::ErrorKind::FileError, "cannot read " + what +
                                                                  realmedia::QuotedName(path) +
                                                                  ": " + code.message()),
            {},
            {},
            {},
            {}};
}

} // namespace

bool BeginsWithRealMedia(const realmedia::Input& input, bool rawAudio) {
    std::array<std::uint8_t, 4> magic{};
    if (input.ReadAt(0, magic.data(), magic.size()) != magic.size() || magic[0] != '.') {
        return false;
    }
    return (magic[1] == 'R' && magic[2] == 'M' && magic[3] == 'F') ||
           (rawAudio && magic[1] == 'r' && magic[2] == 'a' && magic[3] == 0xFD);
}

bool BeginsWithRmf(const realmedia::Input& input) {
    return BeginsWithRealMedia(input, false);
}

FileSource::FileSource(std::function<bool(std::string&)> nextArgument, bool rawAudio,
                       std::function<bool(const std::string&)> keep)
    : m_nextArgument(std::move(nextArgument)), m_rawAudio(rawAudio), m_keep(std::move(keep)) {}

// On failure nothing is pushed, so the walk can go on with the enclosing folder after the error is
// given. Success makes the folder the innermost level, and Next takes its entries before the rest
// of its parent's.
std::optional<ListedFile> FileSource::Enter(const fs::path& folder, std::string below) {
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    if (code) {
        return Failed(folder.string(), "folder ", code);
    }
    Folder open;
    for (const fs::directory_entry& entry : entries) {
        // A regular file (or a link to one) is known from the listing's type of the entry
        // without a stat call of its own; anything else is looked at as it comes.
        std::error_code unknown;
        const bool file = entry.is_regular_file(unknown) && !unknown;
        open.names.push_back({entry.path().filename().string(), entry.path(),
                              file ? fs::file_type::regular : fs::file_type::none});
    }
    std::sort(open.names.begin(), open.names.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    open.below = std::move(below);
    m_open.push_back(std::move(open));
    return std::nullopt;
}

// Errors are counted here too, so a folder argument that could not be opened is reported as failed
// and not also as empty. The clear matters because a moved-from vector has no promised content.
ListedFile FileSource::Give(ListedFile file) {
    file.emptyBefore = std::move(m_empty);
    m_empty.clear();
    ++m_gave;
    return file;
}

// Runs when no folder is open, before the next argument is taken. With an empty folder a and then
// b.rm, a goes into m_empty here and leaves in the emptyBefore of b.rm. Clearing m_inFolder keeps
// a later call from noting a again.
void FileSource::EndArgument() {
    if (m_inFolder && m_gave == 0) {
        m_empty.push_back(m_folder);
    }
    m_inFolder = false;
}

// Needed after Next has returned nothing: empty folders at the end of the arguments have no later
// file to carry them.
std::vector<std::string> FileSource::TakeEmptyFolders() {
    std::vector<std::string> empty = std::move(m_empty);
    m_empty.clear();
    return empty;
}

std::optional<ListedFile> FileSource::Next() {
    while (true) {
        if (m_open.empty()) {
            EndArgument();
            std::string argument;
            if (!m_nextArgument(argument)) {
                return std::nullopt;
            }
            std::error_code code;
            // A path that does not exist or cannot be examined counts as no folder, and goes on as
            // a named file.
            if (fs::is_directory(fs::status(argument, code))) {
                m_inFolder = true;
                m_folder = argument;
                m_gave = 0;
                if (std::optional<ListedFile> failed = Enter(argument, "")) {
                    return Give(std::move(*failed));
                }
            } else if (!m_keep || m_keep(argument)) {
                return Give({argument,
                             true,
                             std::nullopt,
                             {},
                             fs::path(argument).filename().string(),
                             {},
                             {}});
            }
            continue;
        }
        Folder& folder = m_open.back();
        if (folder.at == folder.names.size()) {
            m_open.pop_back();
            continue;
        }
        // Moved out and stepped past before Enter can run: Enter pushes onto m_open, which may
        // reallocate and leave the reference folder dangling. The local entry keeps path valid
        // meanwhile.
        const Entry entry = std::move(folder.names[folder.at++]);
        const fs::path& path = entry.path;
        if (analysis::IsTemporaryLeaf(entry.name)) {
            continue; // the program's own temporary file, never media
        }
        const std::string relative =
            folder.below.empty() ? entry.name : folder.below + "/" + entry.name;
        std::error_code code;
        // symlink_status does not follow a link, so a link to a folder fails the folder test below
        // and cannot lead the walk round in a circle.
        const fs::file_status own = entry.type != fs::file_type::none
                                        ? fs::file_status(entry.type)
                                        : fs::symlink_status(path, code);
        if (!code && fs::is_directory(own)) {
            if (std::optional<ListedFile> failed = Enter(path, relative)) { // folder is gone now
                return Give(std::move(*failed));
            }
            continue;
        }
        // Asked after the folder test, so keep is not consulted for folders met in the walk: a
        // shard descends into them whatever their name.
        if (m_keep && !m_keep(path.string())) {
            ++m_gave; // a file of another shard: the folder is not empty
            continue;
        }
        // Only a link needs a stat call: of what it points to.
        const fs::file_status target = code || !fs::is_symlink(own) ? own : fs::status(path, code);
        if (code) {
            // A dangling or looping link, or an entry gone while walking.
            return Give(Failed(path.string(), "", code));
        }
        if (!fs::is_regular_file(target)) {
            continue; // folders behind links, FIFOs, devices, sockets
        }
        try {
            auto input =
                std::make_shared<const realmedia::Input>(realmedia::Input::Open(path.string()));
            if (BeginsWithRealMedia(*input, m_rawAudio)) {
                return Give({path.string(), false, std::nullopt, {}, relative, {}, input});
            }
        } catch (const realmedia::Error& error) {
            return Give({path.string(), false, error, {}, relative, {}, {}});
        }
    }
}

std::vector<ListedFile> ListFiles(const std::vector<std::string>& arguments,
                                  std::vector<std::string>* emptyFolders, bool rawAudio,
                                  const std::function<bool(const std::string&)>& keep) {
    std::size_t taken = 0;
    FileSource source(
        [&](std::string& argument) {
            if (taken == arguments.size()) {
                return false;
            }
            argument = arguments[taken++];
            return true;
        },
        rawAudio, keep);
    std::vector<ListedFile> files;
    const auto noteEmpty = [&](std::vector<std::string>& folders) {
        if (emptyFolders != nullptr) {
            emptyFolders->insert(emptyFolders->end(), folders.begin(), folders.end());
        }
    };
    while (std::optional<ListedFile> file = source.Next()) {
        noteEmpty(file->emptyBefore);
        file->emptyBefore.clear();
        file->input.reset(); // a list of a whole folder holds no open file
        files.push_back(std::move(*file));
    }
    std::vector<std::string> rest = source.TakeEmptyFolders();
    noteEmpty(rest);
    return files;
}

// emplace leaves an existing claim alone, so a third file with the same analysis name is also told
// of the first one, not the second.
void SaveClaims::Mark(ListedFile& file) {
    std::error_code code;
    if (file.error || !fs::is_regular_file(file.path, code)) {
        return; // it fails before any save, and claims no name
    }
    // Compared where the file system is: "./a.Analyse.txt" and "a.Analyse.txt" are one.
    const fs::path name = analysis::AnalysisFileName(file.path);
    // weakly_canonical resolves the part of the path that exists and takes the rest as written,
    // since the analysis file may not be there yet.
    fs::path where = fs::weakly_canonical(fs::absolute(name, code), code);
    if (code) {
        where = name.lexically_normal();
    }
    const auto [found, added] = m_claimed.emplace(where, file.path);
    if (!added) {
        file.savedBy = found->second;
    }
}

} // namespace report
