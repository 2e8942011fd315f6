// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The modal dialogs of the main window, behind one seam so that tests answer them.
namespace ui {

enum class MessageIcon { Information, Warning };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The Open dialog: the chosen path, or "" on cancel.
    virtual QString ChooseFile(QWidget* owner, const QString& filter, const QString& title,
                               const QString& initialDir) = 0;
    // A message box with a single OK button; returns when the user confirms.
    virtual void Message(QWidget* owner, const QString& text, const QString& title,
                         MessageIcon icon) = 0;
    // The same box with a second button named offer beside OK; true when offer was chosen. A
    // seam that offers nothing shows the plain message.
    virtual bool MessageOffering(QWidget* owner, const QString& text, const QString& title,
                                 MessageIcon icon, const QString& /*offer*/) {
        Message(owner, text, title, icon);
        return false;
    }
};

// The platform's Open dialog and message boxes.
class PlatformDialogs : public Dialogs {
public:
    QString ChooseFile(QWidget* owner, const QString& filter, const QString& title,
                       const QString& initialDir) override;
    void Message(QWidget* owner, const QString& text, const QString& title,
                 MessageIcon icon) override;
    bool MessageOffering(QWidget* owner, const QString& text, const QString& title,
                         MessageIcon icon, const QString& offer) override;
};

} // namespace ui
