// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The dialogs of the inspector and the collection view, behind one seam so that tests answer
// them. Every name is a path's bytes decoded as the file system names it (QFile::decodeName).
namespace ui {

class ViewDialogs {
public:
    virtual ~ViewDialogs() = default;
    // "" on cancel.
    virtual QString ChooseFile(QWidget* owner, const QString& title, const QString& filter,
                               const QString& folder) = 0;
    virtual QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) = 0;
    virtual QString ChooseSaveFile(QWidget* owner, const QString& title, const QString& filter,
                                   const QString& suggested) = 0;
    virtual void Warn(QWidget* owner, const QString& title, const QString& text) = 0;
};

// The platform's dialogs.
class PlatformViewDialogs : public ViewDialogs {
public:
    QString ChooseFile(QWidget* owner, const QString& title, const QString& filter,
                       const QString& folder) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) override;
    QString ChooseSaveFile(QWidget* owner, const QString& title, const QString& filter,
                           const QString& suggested) override;
    void Warn(QWidget* owner, const QString& title, const QString& text) override;
};

} // namespace ui
