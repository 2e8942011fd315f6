// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/StaleTemporaries.h"

#include "analysis/TemporaryFiles.h"

#include <mutex>
#include <set>

namespace report {

// Turns leftover temporary files into notices, once per folder: a static set shared by the jobs
// remembers the folders, and its lock is released before the folder is searched.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void NoteStaleTemporaries(const std::string& folder, bool remove,
                          std::vector<std::string>& notices) {
    static std::mutex lock;
    static std::set<std::string> seen;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // A bare name's folder is stored as "./", so a.rm and ./a.rm count as one.
        if (!seen.insert(folder.empty() ? "./" : folder).second) {
            return;
        }
    }
    for (const analysis::StaleTemporary& stale : analysis::FindStaleTemporaries(folder, remove)) {
        notices.push_back(analysis::StaleTemporaryLine(stale));
    }
}

} // namespace report
