// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/Records.h"

#include "realmedia/Error.h"
#include "report/Analyse.h"
#include "report/Writers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace ui {

namespace {

// Runs the report code within this process and turns its results into the text or JSON the windows
// need. JsonRecord, CsvRecords and HeaderRecord take the same path: OptionsOf picks the format,
// Named wraps the path, AnalyseFile does the reading and a writer makes the output; they differ in
// how an error reaches the caller. The name helpers convert between a path's bytes, which open the
// file, and the text shown for it.
report::Options OptionsOf(report::Format format) {
    report::Options options;
    options.format = format;
    return options;
}

report::ListedFile Named(const std::string& path,
                         std::shared_ptr<const realmedia::Input> input = nullptr) {
    report::ListedFile file;
    file.path = path;
    file.named = true;
    file.input = std::move(input);
    return file;
}

// Holds the path given to SetReportProgram for the life of the process; an empty string means none
// was set. It is returned by reference so that the setter can assign to it.
QString& ProgramSet() {
    static QString program;
    return program;
}

} // namespace

QString DisplayName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Reverses DisplayName only for names that decoded without loss. A byte replaced by U+FFFD cannot
// be recovered, so keep the original path for opening a file.
std::string PathOfName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    // Slashes at the end are dropped first, or "/films/old/" would give an empty name instead of
    // "old". A path without a slash is returned whole.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string JsonRecord(const std::string& path, const std::optional<integrity::CheckReport>& check,
                       std::shared_ptr<const realmedia::Input> input) {
    const report::Options options = OptionsOf(report::Format::Json);
    report::FileResult result = report::AnalyseFile(Named(path, std::move(input)), options);
    if (check) {
        // The caller's report takes the place of whatever check the analysis left in the result.
        result.check = *check;
    }
    return report::WriteJson(result, options).out;
}

std::string CsvRecords(const std::string& path) {
    const report::Options options = OptionsOf(report::Format::Csv);
    const report::FileResult result = report::AnalyseFile(Named(path), options);
    // CSV output has no place for the error here, so it is thrown, whereas JsonRecord leaves it to
    // the writer.
    if (result.error) {
        throw *result.error;
    }
    return report::OutputStart(options) + report::WriteCsv(result, options).out;
}

QJsonObject HeaderRecord(const std::string& path, std::string& error,
                         std::shared_ptr<const realmedia::Input> input) {
    report::Options options = OptionsOf(report::Format::Json);
    options.mode = report::Mode::Header;
    const report::FileResult result = report::AnalyseFile(Named(path, std::move(input)), options);
    // Also set to an empty string on success, so a message from an earlier call does not linger in
    // the caller's variable.
    error = result.error ? result.error->what() : "";
    const std::string json = report::WriteJson(result, options).out;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    // Qt gives an empty object when the member is absent or is no object, so no separate test is
    // needed.
    return document.object().value(QStringLiteral("header")).toObject();
}

QString ReportProgram() {
    // Setting an empty path brings back the default beside this program.
    if (!ProgramSet().isEmpty()) {
        return ProgramSet();
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("korvane-report"));
}

void SetReportProgram(const QString& program) {
    ProgramSet() = program;
}

} // namespace ui
