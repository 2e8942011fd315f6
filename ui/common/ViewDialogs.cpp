// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/ViewDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ui {

// Hands each request straight to Qt's modal static dialogs, owned by the window passed in, and
// returns what the user picked. Qt takes the start folder or suggested name ahead of the filter,
// so those two swap places here; a cancelled dialog yields an empty string.
QString PlatformViewDialogs::ChooseFile(QWidget* owner, const QString& title, const QString& filter,
                                        const QString& folder) {
    return QFileDialog::getOpenFileName(owner, title, folder, filter);
}

QString PlatformViewDialogs::ChooseFolder(QWidget* owner, const QString& title,
                                          const QString& folder) {
    return QFileDialog::getExistingDirectory(owner, title, folder);
}

QString PlatformViewDialogs::ChooseSaveFile(QWidget* owner, const QString& title,
                                            const QString& filter, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, title, suggested, filter);
}

void PlatformViewDialogs::Warn(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox::warning(owner, title, text);
}

} // namespace ui
