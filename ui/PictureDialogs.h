// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The dialogs of the histogram's "Save Picture...", behind one seam so that tests answer them.
namespace ui {

class PictureDialogs {
public:
    virtual ~PictureDialogs() = default;
    // The Save dialog, starting at suggested: the chosen path, or "" on cancel.
    virtual QString ChooseSaveFile(QWidget* owner, const QString& filter, const QString& title,
                                   const QString& suggested) = 0;
    // A warning with a single OK button, for a save that failed.
    virtual void Warn(QWidget* owner, const QString& text, const QString& title) = 0;
};

// The platform's Save dialog and message box.
class PlatformPictureDialogs : public PictureDialogs {
public:
    QString ChooseSaveFile(QWidget* owner, const QString& filter, const QString& title,
                           const QString& suggested) override;
    void Warn(QWidget* owner, const QString& text, const QString& title) override;
};

} // namespace ui
