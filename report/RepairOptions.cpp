// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/RepairCommand.h"

#include "remux/Remux.h"

namespace report {

// Defines the --repair option, keeps two files of a run from writing the same copy, and decides
// from a finished repair whether damage is left. Refuse works ahead of the copying, by setting an
// error on the file.
QCommandLineOption RepairOption() {
    return QCommandLineOption(
        "repair",
        "Check each file and write a mended copy of every damaged one into DIR (its name, or "
        "its path below a FOLDER argument), with the cut or damaged packets dropped, the counts "
        "set right and the index rebuilt; the original is never changed. Goes with --format "
        "text|json, --jobs and --codepage.",
        "DIR");
}

void CopyClaims::Refuse(ListedFile& file, const Options& options) {
    if ((options.mode != Mode::Repair && options.mode != Mode::Remux) || file.error) {
        return;
    }
    const bool remux = options.mode == Mode::Remux;
    const std::string copy = remux ? remux::MatroskaName(file.copyName) : file.copyName;
    // emplace leaves an existing entry alone, so taken is the first file with this name, for a
    // third claimant too. Calls must come in file order, one at a time, as m_first has no lock.
    const auto [taken, fresh] = m_first.emplace(copy, file.path);
    if (!fresh) {
        file.error = realmedia::Error(realmedia::ErrorKind::FileError,
                                      "its copy would be \"" + copy + "\" in \"" +
                                          (remux ? options.remuxDir : options.repairDir) +
                                          "\", the copy of \"" + taken->second +
                                          "\" before it; no copy is written");
    }
}

bool RepairLeftDamage(const repair::RepairReport& report) {
    switch (report.outcome) {
    case repair::Outcome::CannotRepair:
        return true;
    case repair::Outcome::Repaired:
        // A copy without a check result does not count as damaged.
        return report.after && report.after->verdict == integrity::Verdict::Damaged;
    case repair::Outcome::NothingToRepair:
        // Damaged only as --decode finds it: no copy mends a frame that does not decode.
        return report.before.verdict == integrity::Verdict::Damaged;
    }
    // Reached only if outcome holds none of the values above.
    return false;
}

} // namespace report
