// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QPushButton;

namespace ui {

class PictureBox;

// The histogram window: the bars of the last analysis, one per window, and "OK" to hide it.
class frmHisto : public QWidget {
    Q_OBJECT

public:
    explicit frmHisto(QWidget* parent = nullptr);

    PictureBox* picHistoR = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    void CreateControls();
};

} // namespace ui
