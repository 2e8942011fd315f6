// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mdlOpenFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace ui {

std::vector<FilterPair> FilterPairs(const QString& filter) {
    QString text = filter;
    if (!text.endsWith(QLatin1Char('|'))) {
        text += QLatin1Char('|');
    }
    QStringList parts = text.split(QLatin1Char('|'));
    parts.removeLast(); // after the final separator
    std::vector<FilterPair> pairs;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FilterPair pair;
        pair.description = parts.at(i);
        if (i + 1 < parts.size()) {
            pair.patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

QStringList NameFilters(const std::vector<FilterPair>& pairs) {
    // The dialog takes the patterns from the last parentheses of a name filter; the description
    // may hold parentheses of its own ("Real Media File (*.rm,*.rmvb)"), so the patterns always
    // get a pair of their own, and the dialog is told to show the description alone.
    QStringList filters;
    for (const FilterPair& pair : pairs) {
        filters << pair.description + QStringLiteral(" (") + pair.patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

QString OpenDialogFolder(const QString& programFolder) {
    const QDir program(programFolder);
    if (!program.entryList({QStringLiteral("*.rm"), QStringLiteral("*.rmvb")}, QDir::Files)
             .isEmpty()) {
        return programFolder;
    }
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir()) {
        return videos;
    }
    return QDir::homePath();
}

QString ChooseOpenFile(QWidget* owner, const QString& filter, const QString& dialogTitle,
                       const QString& initialDirectory) {
    QFileDialog dialog(owner, dialogTitle, initialDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(FilterPairs(filter)));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first().trimmed();
}

} // namespace ui
