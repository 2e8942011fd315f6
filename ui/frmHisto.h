// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;

namespace ui {

class PictureBox;
class PictureDialogs;

// The histogram window: the bars of the last analysis, one per window, and "OK" to hide it.
// The picture's context menu saves what it shows as a PNG file or copies it to the clipboard.
class frmHisto : public QWidget {
    Q_OBJECT

public:
    explicit frmHisto(QWidget* parent = nullptr);

    // The dialogs "Save Picture..." uses; the platform's until this is called. dialogs must
    // outlive the window.
    void SetPictureDialogs(PictureDialogs& dialogs) { m_dialogs = &dialogs; }

    PictureBox* picHistoR = nullptr;
    QPushButton* cmdOK = nullptr;
    QMenu* mnuPicture = nullptr;
    QAction* mnuSavePicture = nullptr;
    QAction* mnuCopy = nullptr;

private:
    void CreateControls();
    void CreatePictureMenu();
    void SavePicture();
    void CopyPicture();

    PictureDialogs* m_dialogs;
};

} // namespace ui
