// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/RepairCommand.h"

#include <QCommandLineParser>
#include <QFile>

#include <map>

namespace report {

QCommandLineOption RepairOption() {
    return QCommandLineOption(
        "repair",
        "Check each file and write a mended copy of every damaged one into DIR (its name, or "
        "its path below a FOLDER argument), with the cut or damaged packets dropped, the counts "
        "set right and the index rebuilt; the original is never changed. Goes with --format "
        "text|json, --jobs and --codepage.",
        "DIR");
}

// Returns the message of a usage error, or an empty string when all is well. check, headerOnly,
// save and format must be filled in options before the call, since the conflicts are read from
// there; only --plot is asked of the parser.
QString TakeRepairOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                         Options& options) {
    if (!parser.isSet(option)) {
        return {};
    }
    // The arguments come through the parser as Latin-1: one character per byte.
    options.repairDir = parser.value(option).toLatin1().toStdString();
    // An empty repairDir stands for no repair, so accepting one here would silently turn the
    // option off.
    if (options.repairDir.empty()) {
        return "--repair needs a folder";
    }
    if (options.check || options.headerOnly || options.save ||
        parser.isSet(QStringLiteral("plot"))) {
        return "--repair goes with none of --check, --header, --save and --plot";
    }
    if (options.format == Format::Csv) {
        return "--repair has no CSV form";
    }
    return {};
}

// Gives an error to each file whose copy would overwrite that of an earlier one. For example, when
// a/x.rm and b/x.rm both have the copy name x.rm, the first keeps it. List order decides.
void RefuseCollidingCopies(std::vector<ListedFile>& files, const Options& options) {
    if (options.repairDir.empty()) {
        return;
    }
    std::map<std::string, std::string> first; // copy name -> the file that has it
    for (ListedFile& file : files) {
        // A file that already failed claims no name, so it cannot block a later one.
        if (file.error) {
            continue;
        }
        // emplace leaves an existing entry alone, so a third file with the same name is also told
        // of the first.
        const auto [taken, fresh] = first.emplace(file.copyName, file.path);
        if (!fresh) {
            file.error = realmedia::Error(realmedia::ErrorKind::FileError,
                                          "its copy would be \"" + file.copyName + "\" in \"" +
                                              options.repairDir + "\", the copy of \"" +
                                              taken->second + "\" before it; no copy is written");
        }
    }
}

bool RepairLeftDamage(const repair::RepairReport& report) {
    switch (report.outcome) {
    case repair::Outcome::CannotRepair:
        return true;
    case repair::Outcome::Repaired:
        // A repaired file counts as damaged only when a check of the result is present and says
        // so.
        return report.after && report.after->verdict == integrity::Verdict::Damaged;
    case repair::Outcome::NothingToRepair:
        break;
    }
    return false;
}

} // namespace report
