// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Error.h"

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
};

// Whether the file begins with ".RMF"; throws the file error when it cannot be read.
bool BeginsWithRmf(const std::string& path);

// The files the arguments stand for, in order: a file as itself, a folder walked recursively
// with the names of each folder sorted, its symbolic links to folders not followed, giving every
// regular file that begins with ".RMF" and passing over the others.
std::vector<ListedFile> ListFiles(const std::vector<std::string>& arguments);

} // namespace report
