// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Dialogs.h"

#include "ui/mdlOpenFile.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {

// Answers the dialog seam with real Qt boxes: the file choice is handed on to ChooseOpenFile,
// while both kinds of message run a stack-built box modally, so the caller waits in exec() until
// the user is done.
QString PlatformDialogs::ChooseFile(QWidget* owner, const QString& filter, const QString& title,
                                    const QString& initialDir) {
    return ChooseOpenFile(owner, filter, title, initialDir);
}

void PlatformDialogs::Message(QWidget* owner, const QString& text, const QString& title,
                              MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    title, text, QMessageBox::Ok, owner);
    box.exec();
}

bool PlatformDialogs::MessageOffering(QWidget* owner, const QString& text, const QString& title,
                                      MessageIcon icon, const QString& offer) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    title, text, QMessageBox::Ok, owner);
    // The box owns the added button, so the pointer holds until this function returns; OK leaves
    // another button clicked and gives false.
    const QAbstractButton* offered = box.addButton(offer, QMessageBox::ActionRole);
    box.exec();
    return box.clickedButton() == offered;
}

} // namespace ui
