// SPDX-License-Identifier: GPL-3.0-or-later
#include "rmwriter/RmWriter.h"
#include "ui/PictureBox.h"
#include "ui/PictureDialogs.h"
#include "ui/frmHisto.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Answers the Save dialog with a set name and records what was asked and warned.
class FakePictureDialogs : public ui::PictureDialogs {
public:
    // Left empty, this stands for a dialog that was cancelled.
    QString answer;
    int asked = 0;
    QString filter, title, suggested;
    std::vector<QString> warnings;

    QString ChooseSaveFile(QWidget*, const QString& dialogFilter, const QString& dialogTitle,
                           const QString& dialogSuggested) override {
        // Counted before the answer is returned, so a cancelled dialog counts as well.
        ++asked;
        filter = dialogFilter;
        title = dialogTitle;
        suggested = dialogSuggested;
        return answer;
    }
    void Warn(QWidget*, const QString& text, const QString&) override { warnings.push_back(text); }
};

// A histogram window with a few bars drawn, as an analysis leaves it.
class HistoMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.SetPictureDialogs(dialogs);
        window.show();
        // Lets the events that showing the window queued run before anything is drawn.
        QApplication::processEvents();
        ui::PictureBox& picture = *window.picHistoR;
        picture.SetScale(21, 1000);
        picture.Clear();
        // Bars stand at x = 2, 4, up to 20, inside the width of 21; their far ends go from y = 910
        // for bar 1 to y = 100 for bar 10, so no two are alike.
        for (float bar = 1; bar <= 10; ++bar) {
            picture.DrawLine(2.0f * bar, 1000, 2.0f * bar, 1000 - 90.0f * bar);
        }
    }

    // QImage's comparison takes images of different formats as unequal, so both sides are brought
    // to one format and only their pixels decide.
    static QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

    rmwriter::TempDir dir;
    // Declared before the window, and so destroyed after it: the window is given these dialogs in
    // SetUp.
    FakePictureDialogs dialogs;
    ui::frmHisto window;
};

TEST_F(HistoMenuTest, TheContextMenuOfThePictureOffersSaveAndCopy) {
    const QPoint inside = window.picHistoR->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside,
                            window.picHistoR->mapToGlobal(inside));
    // sendEvent returns once the event is handled, so the menu has to be open by the next line
    // without a loop of its own.
    QApplication::sendEvent(window.picHistoR, &event);
    ASSERT_TRUE(window.mnuPicture->isVisible());
    QStringList texts;
    for (const QAction* action : window.mnuPicture->actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Save Picture..."), QStringLiteral("Copy")}));
    window.mnuPicture->hide();
    EXPECT_EQ(dialogs.asked, 0);
}

TEST_F(HistoMenuTest, SavePictureWritesWhatThePictureShows) {
    const QImage shown = window.picHistoR->Image();
    // Taken before the save, for the comparison below; contentsRect leaves the widget's frame out.
    const QImage before = window.picHistoR->grab(window.picHistoR->contentsRect()).toImage();

    // A name without an extension gets .png.
    dialogs.answer = QString::fromStdString((dir / "bars").string());
    window.mnuSavePicture->trigger();
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.title, QStringLiteral("Save Picture"));
    EXPECT_EQ(dialogs.filter, QStringLiteral("PNG picture (*.png)"));
    EXPECT_TRUE(dialogs.suggested.endsWith(QStringLiteral("/Histogram.png")));
    EXPECT_TRUE(dialogs.warnings.empty());
    const QImage saved(QString::fromStdString((dir / "bars.png").string()), "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), shown.size());
    EXPECT_EQ(Rgb(saved), Rgb(shown));
    // The picture on screen is left as it was drawn.
    EXPECT_EQ(Rgb(window.picHistoR->grab(window.picHistoR->contentsRect()).toImage()), Rgb(before));

    // Cancelling writes nothing; a place that cannot be written warns and leaves no file.
    dialogs.answer.clear();
    window.mnuSavePicture->trigger();
    // The folder "missing" is never made, so the write fails after a name was chosen.
    dialogs.answer = QString::fromStdString((dir / "missing" / "bars.png").string());
    window.mnuSavePicture->trigger();
    // One for each trigger: saved, cancelled and failed.
    EXPECT_EQ(dialogs.asked, 3);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_TRUE(dialogs.warnings[0].contains(QStringLiteral("bars.png")));
    // The one entry is bars.png from the first save; a partial file or a newly made "missing"
    // folder would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(HistoMenuTest, CopyPutsThePictureOnTheClipboard) {
    // Emptied first, so the image read back can only come from this copy.
    QApplication::clipboard()->clear();
    window.mnuCopy->trigger();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(Rgb(copied), Rgb(window.picHistoR->Image()));
    EXPECT_EQ(dialogs.asked, 0);
}

} // namespace

namespace {

// Esc and Enter close the window as OK does.
TEST(HistoKeys, EscAndEnterCloseTheWindow) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        // A new window for each key, as the one before was closed by its key.
        ui::frmHisto window;
        window.show();
        // Qt matches shortcuts against the active window, so it is activated before the key is
        // sent.
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, key);
        EXPECT_FALSE(window.isVisible()) << key;
    }
}

} // namespace
