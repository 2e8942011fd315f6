// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"
#include "realmedia/Input.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

// What the windows share with korvane-report: the records it writes of a file, the program
// itself (for the repairs, which run it), and how a file's name is shown.
namespace ui {

// The name as the windows show it, the same everywhere: the bytes decoded as the file system
// names files; bytes that are no text of it show as U+FFFD. The bytes themselves are kept apart,
// so the file still opens.
QString DisplayName(const std::string& path);
// The bytes of a name a dialog gave.
std::string PathOfName(const QString& name);
// The last part of a path, by its bytes.
std::string BaseName(const std::string& path);

// korvane-report --format json's record of the file (one line), with the check's report as its
// "check" member when given. Never throws: what fails is the record's "error" member. With
// input, the file's input opened already, it is read and the path is not opened again.
std::string JsonRecord(const std::string& path, const std::optional<integrity::CheckReport>& check,
                       std::shared_ptr<const realmedia::Input> input = nullptr);
// korvane-report --format csv's output for the file: the header row and a row per window.
// Throws realmedia::Error when the file cannot be analysed.
std::string CsvRecords(const std::string& path);
// The record of the header alone (no packet is read): the "header" member, or an empty object
// with error set to why the header cannot be read.
QJsonObject HeaderRecord(const std::string& path, std::string& error,
                         std::shared_ptr<const realmedia::Input> input = nullptr);

// korvane-report: beside this program (as built and as installed), unless set.
QString ReportProgram();
void SetReportProgram(const QString& program);

} // namespace ui
