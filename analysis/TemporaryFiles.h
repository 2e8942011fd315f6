// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The temporary files the program writes beside a target (a saved analysis, a picture, a
// repaired copy) before it renames them into place: one name pattern for them all,
// ".korvane-PID-NNNNNN.tmp", with the number of the process that writes it, so that a file a
// killed run left behind can be told from one a running process still writes.
namespace analysis {

// A temporary leaf name for this process, NNNNNN from random: short of its own, so that it fits
// wherever the target's name fits, however long that is.
std::string TemporaryLeaf(unsigned random);

// Whether leaf is a temporary file's name: the pattern above, or ".korvane-NNNNNN.tmp" of
// versions that put no process number in it. Folder walks pass over these names.
bool IsTemporaryLeaf(std::string_view leaf);
// The process number in a temporary leaf name; none for an older name or another name.
std::optional<long> TemporaryOwner(std::string_view leaf);

struct StaleTemporary {
    std::string path;
    std::optional<long> owner; // the process that wrote it, when its name says
    bool removed = false;
};

// The temporary files in folder that no running process writes: the process its name gives has
// ended, or the name gives none. With removeEnded those of an ended process are removed (the
// number is of a process of this machine). A folder that cannot be read gives none.
std::vector<StaleTemporary> FindStaleTemporaries(const std::string& folder, bool removeEnded);

// "stale temporary file "PATH" (its process, 123, has ended): ..." for standard error.
std::string StaleTemporaryLine(const StaleTemporary& stale);

} // namespace analysis
