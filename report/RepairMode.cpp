// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Modes.h"

#include "repair/Repair.h"
#include "report/StaleTemporaries.h"

namespace report {

// Calls NoteStaleTemporaries on the folder the copy goes to, then repairs the file and keeps the
// original's check in result.check as well as in the repair report.
void RunRepairMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                   FileResult& result) {
    const std::string& dir = options.repairDir;
    // An empty dir gets no slash, which would turn it into the root folder; "out" becomes "out/".
    NoteStaleTemporaries((dir.empty() || dir.back() == '/' ? dir : dir + "/") +
                             FolderOf(file.copyName),
                         true, result.notices);
    result.repair = repair::RepairFile(input, options.repairDir, file.copyName);
    result.check = result.repair->before;
}

} // namespace report
