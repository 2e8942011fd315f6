// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmHisto.h"

#include "ui/PictureBox.h"
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace ui {

frmHisto::frmHisto(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmHisto"));
    setWindowTitle(QStringLiteral("Histogram"));
    resize(Twips(9555), Twips(5100));
    CreateControls();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    picHistoR->setFocus();
}

void frmHisto::CreateControls() {
    // In tab order. The controls keep their places when the window is resized.
    picHistoR = new PictureBox(this);
    picHistoR->setObjectName(QStringLiteral("picHistoR"));
    picHistoR->setGeometry(TwipsRect(120, 120, 9255, 4275));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsRect(7680, 4560, 1575, 375));
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::hide);

    setTabOrder(picHistoR, cmdOK);
}

} // namespace ui
