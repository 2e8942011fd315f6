// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frmHisto.h"

#include "ui/PictureBox.h"
#include "ui/PictureDialogs.h"
#include "ui/Twips.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>

namespace ui {

namespace {

// Builds a window around one picture box, whose context menu saves the picture as a PNG file or
// puts it on the clipboard. The constructor makes the controls first and the menu second, since
// the menu is tied to picHistoR. Both menu actions ask the picture box for its image when they are
// triggered. File choice and warnings go through m_dialogs, which starts as the one instance
// shared here by the windows and can be replaced by SetPictureDialogs.
PictureDialogs& PlatformDialogs() {
    static PlatformPictureDialogs dialogs;
    return dialogs;
}

} // namespace

frmHisto::frmHisto(QWidget* parent) : QWidget(parent), m_dialogs(&PlatformDialogs()) {
    setObjectName(QStringLiteral("frmHisto"));
    setWindowTitle(QStringLiteral("Histogram"));
    resize(Twips(9555), Twips(5100));
    CreateControls();
    CreatePictureMenu();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // rect().center() is half the window's size, so this centres the window: on a 1920x1080
        // screen at the origin a 600x340 window goes to 959 - 299 = 660, 539 - 169 = 370.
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
    // Esc and Enter close the window, as its one button does.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return),
                                     QKeySequence(Qt::Key_Enter)}) {
        // The window context lets the keys work whichever child has the focus.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, cmdOK, &QPushButton::click);
    }

    setTabOrder(picHistoR, cmdOK);
}

void frmHisto::CreatePictureMenu() {
    mnuPicture = new QMenu(this);
    mnuPicture->setObjectName(QStringLiteral("mnuPicture"));
    mnuSavePicture = mnuPicture->addAction(QStringLiteral("Save Picture..."));
    mnuSavePicture->setObjectName(QStringLiteral("mnuSavePicture"));
    mnuCopy = mnuPicture->addAction(QStringLiteral("Copy"));
    mnuCopy->setObjectName(QStringLiteral("mnuCopy"));
    connect(mnuSavePicture, &QAction::triggered, this, &frmHisto::SavePicture);
    connect(mnuCopy, &QAction::triggered, this, &frmHisto::CopyPicture);

    picHistoR->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a point in picHistoR's own coordinates, while popup() needs a screen
    // position.
    connect(picHistoR, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { mnuPicture->popup(picHistoR->mapToGlobal(pos)); });
}

void frmHisto::SavePicture() {
    // The picture is taken now, so that what is saved is what the menu was opened on.
    const QImage image = picHistoR->Image();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a pictures folder that does not exist, so it is tested before it is offered.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    const QString title = QStringLiteral("Save Picture");
    QString fileName =
        m_dialogs->ChooseSaveFile(this, QStringLiteral("PNG picture (*.png)"), title,
                                  QDir(folder).filePath(QStringLiteral("Histogram.png")));
    if (fileName.isEmpty()) {
        return;
    }
    // "run1" becomes "run1.png", but "run1.jpg" stays as typed and still holds PNG data, because
    // the format is passed to save().
    if (QFileInfo(fileName).suffix().isEmpty()) {
        fileName += QStringLiteral(".png");
    }
    // Written beside and renamed over the name, so that a failed save leaves no partial file.
    QSaveFile file(fileName);
    // Each step runs only if the one before succeeded; until commit() the chosen name is
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        m_dialogs->Warn(this,
                        QStringLiteral("The picture could not be saved to %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                        title);
    }
}

void frmHisto::CopyPicture() {
    QGuiApplication::clipboard()->setImage(picHistoR->Image());
}

} // namespace ui
