// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Error.h"
#include "realmedia/Input.h"

#include <functional>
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
};

// Whether the input begins with ".RMF"; throws the file error when it cannot be read.
bool BeginsWithRmf(const realmedia::Input& input);
// Whether it begins with ".RMF" or, with rawAudio, with ".ra" and 0xFD (a raw RealAudio file).
bool BeginsWithRealMedia(const realmedia::Input& input, bool rawAudio);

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

// Marks every file whose analysis file is already the one of an earlier file in the list (the
// same name, or the same file reached by another path): only the first in order writes it,
// whatever the number of jobs.
void MarkCollidingSaves(std::vector<ListedFile>& files);

} // namespace report
