// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// The file chooser: the platform's Open dialog behind one call.
namespace ui {

struct FilterPair {
    QString description;
    QStringList patterns;
};

// "description|patterns|description|patterns..." into its pairs; a trailing "|" changes nothing,
// a description without patterns gets none. Patterns within a pair are separated by ";".
std::vector<FilterPair> FilterPairs(const QString& filter);

// The pairs as the Open dialog's name filters: each shows its description and filters by its
// patterns.
QStringList NameFilters(const std::vector<FilterPair>& pairs);

// Where the Open dialog of "..." starts: programFolder when it holds a RealMedia file (.rm or
// .rmvb, in any case), as the build folder holds the sample; otherwise, as where the program is
// installed, the user's videos folder, or the home folder when there is none.
QString OpenDialogFolder(const QString& programFolder);

// Opens the Open dialog owned by owner, in initialDir, and lets the user confirm only an existing
// file. Returns the chosen path with blanks at both ends removed, or "" on cancel or failure.
QString ChooseOpenFile(QWidget* owner, const QString& filter, const QString& dialogTitle,
                       const QString& initialDirectory);

} // namespace ui
