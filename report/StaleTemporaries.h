// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace report {

// The folder of path ("" for a bare name, else with its trailing slash).
std::string FolderOf(const std::string& path);

// Looks, once per run, into a folder the run writes into for temporary files that a process
// which has ended left there, and adds a line for standard error about each to notices; with
// remove (--repair) those whose process has ended are removed. Safe from every job at once.
void NoteStaleTemporaries(const std::string& folder, bool remove,
                          std::vector<std::string>& notices);

} // namespace report
