// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/FileDecode.h"

#include "repair/Repair.h"
#include "report/FileList.h"
#include "report/Options.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <QString>

#include <map>
#include <string>
#include <vector>

// korvane-report --repair DIR: its option, the names of its copies, and its text and JSON.
namespace report {

QCommandLineOption RepairOption();

// Two files of one run whose copies would have the same name: the first in order keeps the
// name, every later one becomes an error naming it, whatever --jobs. Given the files in order,
// it holds the names taken so far.
class CopyClaims {
public:
    void Refuse(ListedFile& file, const Options& options);

private:
    std::map<std::string, std::string> m_first; // copy name -> the file that has it
};

// Whether the run's exit status is 3 for this file: a damaged original without a copy, or a
// copy the check still finds damaged.
bool RepairLeftDamage(const repair::RepairReport& report);

// "FILE: repaired -> DIR/NAME: kept ...; check of the copy: VERDICT", "FILE: nothing to repair
// (VERDICT)" or "FILE: cannot repair: REASON", then the original's findings as --check lists
// them. On a terminal, the control bytes of names and messages are escaped.
std::string RepairText(const std::string& path, const repair::RepairReport& report,
                       bool terminal = false);

// With --decode, after RepairText: the decoding's lines. A decoded copy has a section of its
// own, "  check of the copy: VERDICT", with the copy's findings and the decoding's lines below
// it, one step further in, so that each file's findings stand under its own heading; the
// decoding of an original without a copy adds its lines under the original's findings.
std::string RepairDecodeText(const repair::RepairReport& report,
                             const decode::FileDecodeResult& decoded, bool decodedCopy,
                             bool terminal = false);

// A copy whose record did not reach the output (the run was stopped, or the output failed) is
// removed, so that no copy stands in DIR that the output does not name; the line for standard
// error says so. Empty when there is no copy.
std::string RemoveUnrecordedCopy(const std::string& copy, bool terminal);

// The folders of DIR, DIR included, that are empty, for a DIR the run created: a run whose
// copies all failed or were removed leaves nothing.
void RemoveEmptyFolders(const std::string& dir);

// The "repair" member of a file's JSON object.
QJsonObject RepairJson(const repair::RepairReport& report);

} // namespace report
