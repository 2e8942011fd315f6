// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Modes.h"

#include "analysis/AnalysisFile.h"
#include "realmedia/NameText.h"
#include "report/StaleTemporaries.h"

namespace report {

// Writes a file's analysis to its analysis file: RunAnalysisMode fills result first, and the
// snapshot it leaves there is what gets saved.
void RunSaveMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                 FileResult& result) {
    RunAnalysisMode(file, input, options, result);
    // An earlier file already claims this analysis file name. Throwing before SaveAnalysis keeps
    // the earlier file's analysis from being replaced.
    if (!file.savedBy.empty()) {
        throw realmedia::Error(
            realmedia::ErrorKind::FileError,
            "not saved: " + realmedia::QuotedName(analysis::AnalysisFileName(file.path)) +
                " is the analysis file of " + realmedia::QuotedName(file.savedBy) +
                ", which comes first");
    }
    NoteStaleTemporaries(FolderOf(analysis::AnalysisFileName(file.path)), false, result.notices);
    result.savedName = analysis::SaveAnalysis(result.analysis->snapshot);
}

} // namespace report
