// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PictureDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ui {

// Forwards to Qt's modal dialogs, so both calls return only after the user has answered;
// getSaveFileName takes the suggested path before the filter, unlike the order used here.
QString PlatformPictureDialogs::ChooseSaveFile(QWidget* owner, const QString& filter,
                                               const QString& title, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, title, suggested, filter);
}

void PlatformPictureDialogs::Warn(QWidget* owner, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
    box.exec();
}

} // namespace ui
