// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Error.h"
#include "realmedia/Input.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace report {

// One file to read, as named on the command line or as found in a folder.
struct ListedFile {
    std::string path;
    bool named = false; // named files are read whatever they begin with
    // A file or folder of a walk that could not be read: reported in place of its result.
    std::optional<realmedia::Error> error;
    // --save: the earlier file of the run whose analysis file has the name this one's would have;
    // that one writes it, this one fails.
    std::string savedBy;
    // Where --repair puts its copy, relative to its folder: a named file's own name, a found
    // file's path below the folder argument. Never absolute, never with "..".
    std::string copyName;
    // The folder arguments before this file that gave no file at all, for their notes.
    std::vector<std::string> emptyBefore;
    // A file found in a folder, opened to look at its first bytes: its work reads this input,
    // so that the file is opened once. None for a named file, and in the lists of ListFiles.
    std::shared_ptr<const realmedia::Input> input;
    // Its place among the files of the run, from 0: given by RunInOrder.
    std::size_t order = 0;
};

// Whether the input begins with ".RMF"; throws the file error when it cannot be read.
bool BeginsWithRmf(const realmedia::Input& input);
// Whether it begins with ".RMF" or, with rawAudio, with ".ra" and 0xFD (a raw RealAudio file).
bool BeginsWithRealMedia(const realmedia::Input& input, bool rawAudio);

// The files the arguments stand for, one at a time, in the order ListFiles gives them: the
// arguments are taken from nextArgument as they are needed, and a folder is walked with only the
// names of the folders it is in held, never the whole collection.
class FileSource {
public:
    FileSource(std::function<bool(std::string&)> nextArgument, bool rawAudio,
               std::function<bool(const std::string&)> keep = {});
    // The next file, or nothing once the arguments are used up.
    std::optional<ListedFile> Next();
    // The empty folder arguments not yet handed over in a file's emptyBefore.
    std::vector<std::string> TakeEmptyFolders();

private:
    // A folder's entry: its name, and regular when the folder listing says it is a file (or a
    // link to one), else none, so that a file costs no stat call of its own.
    struct Entry {
        std::string name;
        std::filesystem::path path;
        std::filesystem::file_type type = std::filesystem::file_type::none;
    };
    struct Folder {
        std::vector<Entry> names; // sorted
        std::size_t at = 0;
        std::string below; // its path relative to the folder argument
    };
    // Opens a folder of the walk; the error in place of its files when it cannot be read.
    std::optional<ListedFile> Enter(const std::filesystem::path& folder, std::string below);
    ListedFile Give(ListedFile file);
    void EndArgument();

    std::function<bool(std::string&)> m_nextArgument;
    bool m_rawAudio;
    std::function<bool(const std::string&)> m_keep;
    std::vector<Folder> m_open; // the folders being walked, innermost last
    bool m_inFolder = false;
    std::string m_folder;   // the folder argument being walked
    std::size_t m_gave = 0; // its files, errors and files of other shards so far
    std::vector<std::string> m_empty;
};

// The files the arguments stand for, in order: a file as itself, a folder walked recursively
// with the names of each folder sorted, its symbolic links to folders not followed, giving every
// regular file that begins with ".RMF" (or is raw RealAudio, with rawAudio) and passing over the
// others. Each folder argument that gives no file at all goes to emptyFolders. With keep, only
// the paths it keeps are looked at and listed (a shard of the collection); a folder whose files
// all went elsewhere is not empty.
std::vector<ListedFile> ListFiles(const std::vector<std::string>& arguments,
                                  std::vector<std::string>* emptyFolders = nullptr,
                                  bool rawAudio = false,
                                  const std::function<bool(const std::string&)>& keep = {});

// Marks a file whose analysis file is already the one of an earlier file of the run (the same
// name, or the same file reached by another path), given to it in order: only the first in order
// writes it, whatever the number of jobs. Holds the names claimed so far.
class SaveClaims {
public:
    void Mark(ListedFile& file);

private:
    std::map<std::filesystem::path, std::string>
        m_claimed; // analysis file, the file that writes it
};

} // namespace report
