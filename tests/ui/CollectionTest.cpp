// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewFixtures.h"

#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/Openers.h"
#include "ui/collection/CollectionModel.h"
#include "ui/collection/CollectionWindow.h"
#include "ui/common/CopyDialog.h"
#include "ui/common/Records.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using viewtest::FakeViewDialogs;

// A folder of two sound files (one a level down), a damaged one and a file that is no
// RealMedia, which the table leaves out.
class CollectionTest : public ::testing::Test {
protected:
    // The report program is set before the window is shown, since the tests open a folder straight
    // after this. KORVANE_REPORT_PROGRAM has to expand to a string literal, because QStringLiteral
    // turns it into a UTF-16 literal at compile time.
    void SetUp() override {
        ui::SetReportProgram(QStringLiteral(KORVANE_REPORT_PROGRAM));
        // One call makes both levels, films and films/old, which the writes below need.
        std::filesystem::create_directories(dir / "films" / "old");
        viewtest::Minute().WriteTo(dir / "films" / "a.rm");
        // The larger number gives this file the highest measured bitrate of the three, which the
        // sorting test counts on.
        viewtest::Minute(6000).WriteTo(dir / "films" / "old" / "b.rmvb");
        rmwriter::WriteFileBytes(dir / "films" / "broken.rm", viewtest::DamagedMinute());
        rmwriter::WriteFileBytes(dir / "films" / "notes.txt", "not a film\n");
        // A name in Latin-1, whose bytes are no UTF-8, in a folder of its own.
        std::filesystem::create_directories(dir / "latin");
        // The hex escape ends at the dot, which is no hex digit. A letter from a to f there would
        // be read as part of the byte.
        viewtest::Minute().WriteTo(dir / "latin" / std::string("caf\xe9.rm"));
        window.show();
    }

    // The spy is built before the folder is opened, so it is connected when the read ends. Its
    // wait counts a signal that arrives while it waits, so the end has to come from the event
    // loop. A failed ASSERT leaves this helper but not the test that called it.
    void FillAndWait() {
        QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
        window.OpenFolder((dir / "films").string());
        ASSERT_TRUE(ended.wait(20000));
    }

    // Reads through the table's own model, so the texts come in the order shown, after sorting and
    // filtering. window.Model() is asked instead where a test wants the row itself.
    QStringList Column(int column) const {
        QStringList texts;
        const QAbstractItemModel* shown = window.table->model();
        for (int r = 0; r < shown->rowCount(); ++r) {
            texts << shown->index(r, column).data().toString();
        }
        return texts;
    }

    // Members are destroyed in reverse order: the window goes first, while the dialogs it was
    // given and the folder it read still exist.
    rmwriter::TempDir dir;
    FakeViewDialogs dialogs;
    ui::CollectionWindow window{dialogs};
};

// One folder is read once, and the same rows are then sorted and filtered. Column gives the result
// after each step, so the order of the steps matters.
TEST_F(CollectionTest, FillsFromAFolderSortsAndFiltersToTheDamaged) {
    FillAndWait();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("films — Korvane collection"));
    using Model = ui::CollectionModel;
    // Names are relative to the opened folder, with a slash for the level below. notes.txt has no
    // row, so three of the four files show.
    EXPECT_EQ(Column(Model::NameColumn),
              (QStringList{QStringLiteral("a.rm"), QStringLiteral("broken.rm"),
                           QStringLiteral("old/b.rmvb")}));
    EXPECT_EQ(Column(Model::VerdictColumn).count(QStringLiteral("damaged")), 1);
    // QStringList(3, text) is a list of three equal texts: the damaged file shows the same frame
    // size and duration as the other two.
    EXPECT_EQ(Column(Model::FrameSizeColumn), (QStringList(3, QStringLiteral("320×240"))));
    EXPECT_EQ(Column(Model::DurationColumn), (QStringList(3, QStringLiteral("00:01:01"))));

    // By measured bitrate, as numbers: b (6000-byte frames) is highest.
    window.table->sortByColumn(Model::MeasuredColumn, Qt::DescendingOrder);
    EXPECT_EQ(Column(Model::NameColumn).front(), QStringLiteral("old/b.rmvb"));
    // Read while the descending sort still holds, so peaks[0] belongs to old/b.rmvb and peaks[1]
    // to one of the smaller files.
    const QStringList peaks = Column(Model::PeakColumn);
    EXPECT_GT(peaks[0].toDouble(), peaks[1].toDouble());

    window.damagedOnly->setChecked(true);
    EXPECT_EQ(Column(Model::NameColumn), QStringList{QStringLiteral("broken.rm")});
    // The tick has to go before the text filter is tried: old/b.rmvb is not damaged and would stay
    // hidden with both filters on.
    window.damagedOnly->setChecked(false);
    // Upper case finds the lower-case folder, so the filter ignores case and looks at the folder
    // part of the name too.
    window.filterEdit->setText(QStringLiteral("OLD/"));
    EXPECT_EQ(Column(Model::NameColumn), QStringList{QStringLiteral("old/b.rmvb")});

    // Its records are korvane-report's, each a line.
    const ui::CollectionRow& row = window.Model()->RowAt(0);
    // rfind with position 0 can match at the start alone, so this asks whether the record begins
    // with the text.
    EXPECT_EQ(row.record.rfind("{\"analysis\":", 0), 0u);
    EXPECT_EQ(row.record.back(), '\n');
}

TEST_F(CollectionTest, ANameThatIsNoUtf8ShowsAsInTheInspectorAndKeepsItsBytes) {
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    window.OpenFolder((dir / "latin").string());
    ASSERT_TRUE(ended.wait(20000));
    ASSERT_EQ(window.Model()->rowCount(), 1);
    EXPECT_EQ(window.statusLabel->text(), QStringLiteral("1 of 1 file read, 0 damaged, 1 shown"));
    const ui::CollectionRow& row = window.Model()->RowAt(0);
    EXPECT_EQ(row.name, ui::DisplayName("caf\xe9.rm"));
    EXPECT_EQ(row.path, (dir / "latin" / std::string("caf\xe9.rm")).string());
    EXPECT_TRUE(row.verdict.has_value()) << row.error.toStdString();
}

TEST_F(CollectionTest, RepairsTheDamagedFilesAndACancelledReadStops) {
    FillAndWait();
    const std::filesystem::path out = dir / "mended";
    window.RepairDamaged(out.string());
    ASSERT_NE(window.RepairWindow(), nullptr);
    QSignalSpy done(window.RepairWindow(), &ui::CopyDialog::Done);
    // One file: its bar follows how far korvane-report has read it, to the end.
    QSignalSpy moved(window.RepairWindow()->progress, &QProgressBar::valueChanged);
    ASSERT_TRUE(done.wait(20000));
    int most = 0;
    for (const QList<QVariant>& value : moved) {
        most = std::max(most, value.front().toInt());
    }
    EXPECT_EQ(most, 1000) << "the last progress line, read to the end";
    EXPECT_EQ(window.RepairWindow()->Copies(),
              std::vector<std::string>{(out / "broken.rm").string()});
    EXPECT_TRUE(std::filesystem::exists(out / "broken.rm"));

    // Cancelled at once: the read ends, with no more rows than files.
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    window.OpenFolder((dir / "films").string());
    window.Cancel();
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_FALSE(window.Busy());
    EXPECT_LE(window.Model()->rowCount(), 3);
}

TEST_F(CollectionTest, RepairKeepsEachCopysPlaceBelowTheFolder) {
    // Two damaged files of one name in two folders: each copy goes to its own folder, as the
    // command line puts them, and a third a level deeper makes its folders.
    for (const char* place : {"x", "y", "y/z"}) {
        std::filesystem::create_directories(dir / "dup" / place);
        rmwriter::WriteFileBytes(dir / "dup" / place / "clip.rm", viewtest::DamagedMinute());
    }
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    window.OpenFolder((dir / "dup").string());
    ASSERT_TRUE(ended.wait(20000));
    const std::filesystem::path out = dir / "mended";
    window.RepairDamaged(out.string());
    QSignalSpy done(window.RepairWindow(), &ui::CopyDialog::Done);
    ASSERT_TRUE(done.wait(20000));
    for (const char* place : {"x", "y", "y/z"}) {
        EXPECT_TRUE(std::filesystem::exists(out / place / "clip.rm")) << place;
    }
    EXPECT_EQ(window.RepairWindow()->Copies().size(), 3u)
        << window.RepairWindow()->status->text().toStdString();
}

// Triggers the window's action whose text begins with text.
void Trigger(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text().startsWith(text)) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no action " << text.toStdString();
}

TEST_F(CollectionTest, RemuxesTheChosenFilesIntoTheirSubfoldersAndSaysWhatWasDropped) {
    // Interleaved cook whose first two packets end a block that began before the file: a copy
    // leaves them out, as a Matroska reader counts whole blocks of four.
    rmwriter::RmBuilder cook;
    rmwriter::MdprFields audio;
    audio.mimeType = "audio/x-pn-realaudio";
    audio.avgBitRate = 64000;
    audio.typeSpecific = rmwriter::AudioBlock(4, 44100, 2, "cook");
    audio.typeSpecific.replace(24, 4, std::string("\x00\x00\x01\x00", 4)); // coded frame size
    audio.typeSpecific.replace(40, 2, std::string("\x00\x04", 2));         // 4 packets a block
    cook.streams = {audio};
    for (std::int32_t i = 0; i < 6; ++i) {
        cook.packets.push_back(
            {0, 100 + 23 * i, 256, std::nullopt, 0, std::optional<std::uint8_t>(i == 2 ? 2 : 0)});
    }
    cook.WriteTo(dir / "films" / "cut.rm");
    FillAndWait();
    // cut.rm and old/b.rmvb chosen (the table is sorted by name), a.rm and broken.rm not.
    QItemSelectionModel* chosen = window.table->selectionModel();
    for (const int r : {2, 3}) {
        chosen->select(window.table->model()->index(r, 0),
                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const std::filesystem::path out = dir / "mkv";
    dialogs.folder = viewtest::Name(out);
    Trigger(window, QStringLiteral("Remux the c&hosen"));
    ui::CopyDialog* remux = window.RemuxWindow();
    ASSERT_NE(remux, nullptr);
    QSignalSpy done(remux, &ui::CopyDialog::Done);
    ASSERT_TRUE(done.wait(20000));
    const QString status = remux->status->text();
    EXPECT_EQ(remux->Copies(), (std::vector<std::string>{(out / "cut.mkv").string(),
                                                         (out / "old" / "b.mkv").string()}))
        << status.toStdString();
    EXPECT_FALSE(std::filesystem::exists(out / "a.mkv"));
    EXPECT_FALSE(std::filesystem::exists(out / "broken.mkv"));
    for (const std::string& copy : remux->Copies()) {
        EXPECT_GT(std::filesystem::file_size(copy), 1000u) << copy;
    }
    // The outcome in words, as korvane-report's text says it: the cook file's copy lists the
    // packets it left out.
    ASSERT_EQ(remux->results->count(), 2);
    const QString cut = remux->results->item(0)->text();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("cut.rm: remuxed into ") +
                               viewtest::Name(out / "cut.mkv") +
                               QStringLiteral(": 1 track, 4 frames, 1 dropped, ")))
        << cut.toStdString();
    EXPECT_NE(cut.indexOf(QStringLiteral("\n    dropped: stream 0 at 100 ms, packet at ")), -1)
        << cut.toStdString();
    EXPECT_EQ(remux->results->item(1)->text().indexOf(QStringLiteral("dropped: ")), -1);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Done: 2 of 2 files remuxed into ")))
        << status.toStdString();
    EXPECT_NE(status.indexOf(QStringLiteral("not whole")), -1) << status.toStdString();
    EXPECT_TRUE(remux->openButton->isEnabled());

    // Again into another folder, cancelled at once: no copy and no temporary file is left.
    const std::filesystem::path other = dir / "other";
    window.Remux(window.ShownFiles(), other.string());
    ASSERT_TRUE(remux->Running());
    remux->Cancel();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(remux->Cancelled());
    EXPECT_TRUE(remux->status->text().startsWith(QStringLiteral("Cancelled: ")));
    std::error_code code;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(other, code)) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

TEST_F(CollectionTest, NamesSortNaturallyAndTiesGoByName) {
    std::filesystem::create_directories(dir / "clips");
    for (const char* name : {"clip10.rm", "clip2.rm", "Clip1.rm"}) {
        viewtest::Minute().WriteTo(dir / "clips" / name);
    }
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    window.OpenFolder((dir / "clips").string());
    ASSERT_TRUE(ended.wait(20000));
    const QStringList natural{QStringLiteral("Clip1.rm"), QStringLiteral("clip2.rm"),
                              QStringLiteral("clip10.rm")};
    EXPECT_EQ(Column(ui::CollectionModel::NameColumn), natural);
    // The three are alike in every other column: sorted by one, they keep the names' order.
    for (const int column : {ui::CollectionModel::SizeColumn, ui::CollectionModel::VerdictColumn,
                             ui::CollectionModel::CodecColumn}) {
        window.table->sortByColumn(column, Qt::AscendingOrder);
        EXPECT_EQ(Column(ui::CollectionModel::NameColumn), natural) << column;
    }
}

TEST_F(CollectionTest, ExportsNumbersInTheHeadersUnitsAndNamesAsTheRecords) {
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    window.OpenFolder((dir / "latin").string());
    ASSERT_TRUE(ended.wait(20000));
    dialogs.saveFile = viewtest::Name(dir / "out.csv");
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text().startsWith(QStringLiteral("Export as CS"))) {
            action->trigger();
        }
    }
    QFile file(dialogs.saveFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("File,File bytes (base64),Size (bytes),Duration (s),"));
    const QList<QByteArray> cells = lines[1].split(',');
    const std::string path = (dir / "latin" / std::string("caf\xe9.rm")).string();
    EXPECT_EQ(cells[0], ui::RecordName(path).toUtf8());
    EXPECT_EQ(QByteArray::fromBase64(cells[1]).toStdString(), path);
    EXPECT_EQ(cells[2].toLongLong(), static_cast<long long>(std::filesystem::file_size(path)));
    EXPECT_EQ(cells[3], "61.000");
}

TEST_F(CollectionTest, ProducerIsTheFileInformationsGeneratedBy) {
    const std::filesystem::path sample =
        std::filesystem::path(KORVANE_SAMPLES_DIR) / "allomani_test.rm";
    if (!std::filesystem::exists(sample)) {
        GTEST_SKIP() << "no samples";
    }
    std::filesystem::create_directories(dir / "made");
    std::filesystem::copy_file(sample, dir / "made" / "allomani_test.rm");
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    window.OpenFolder((dir / "made").string());
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(
        Column(ui::CollectionModel::ProducerColumn),
        QStringList{QStringLiteral("Helix Producer SDK 11.0 for Windows, Build 11.0.0.1874")});
    window.filterEdit->setText(QStringLiteral("helix"));
    EXPECT_EQ(window.table->model()->rowCount(), 1);
}

TEST_F(CollectionTest, TheModelKeepsQtsRulesAndACancelledChooserOpensNothing) {
    QAbstractItemModelTester tester(window.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester shown(window.table->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    FillAndWait();
    window.damagedOnly->setChecked(true);
    window.Reload();
    QSignalSpy ended(&window, &ui::CollectionWindow::ReadEnded);
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(window.Model()->rowCount(), 3);

    // Esc in the chooser of a window that shows no folder yet: the window goes.
    FakeViewDialogs none;
    auto* empty = new ui::CollectionWindow(none);
    empty->setAttribute(Qt::WA_DeleteOnClose);
    empty->show();
    const QPointer<ui::CollectionWindow> kept(empty);
    EXPECT_FALSE(empty->ChooseFolder());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull());
}

// The main window and the histogram open the new windows by Ctrl+I and Ctrl+L and by their
// context menus, without a control of their own.
class NoDialogs : public ui::Dialogs {
public:
    // An empty name is what a cancelled choice gives.
    QString ChooseFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    // Does nothing, so no message box can hold up the test waiting for a click.
    void Message(QWidget*, const QString&, const QString&, ui::MessageIcon) override {}
};

TEST(ViewKeys, TheMainWindowOpensTheInspectorAndTheCollectionView) {
    rmwriter::TempDir dir;
    const std::filesystem::path file = viewtest::Minute().WriteTo(dir / "keys.rm");
    std::vector<std::string> inspected;
    std::vector<std::string> collections;
    ui::WindowOpeners().inspect = [&](const std::string& path) { inspected.push_back(path); };
    ui::WindowOpeners().collection = [&](const std::string& path) { collections.push_back(path); };
    NoDialogs dialogs;
    ui::Form1 form(dialogs);
    form.show();
    form.OpenFile(file.string());
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(inspected, std::vector<std::string>{file.string()});
    EXPECT_EQ(collections, std::vector<std::string>{""});
    // The context menu pops up without a loop of its own: the call returns while it is open,
    // so an analysis under way goes on.
    Q_EMIT form.customContextMenuRequested(QPoint(10, 10));
    QMenu* menu = nullptr;
    for (QMenu* candidate : form.findChildren<QMenu*>()) {
        menu = candidate->isVisible() ? candidate : menu;
    }
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    menu->close();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Inspect the file…"),
                                  QStringLiteral("Collection view…")}));

    // Tab in the header box moves on: no tab character reaches the analysis file.
    form.Text2->setFocus();
    QTest::keyClick(form.Text2, Qt::Key_Tab);
    EXPECT_FALSE(form.Text2->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_FALSE(form.Text2->hasFocus());
    ui::WindowOpeners() = {};
}

// Where the analysis stops short of a damaged file's packets, its message offers the inspector.
class OfferingDialogs : public NoDialogs {
public:
    QString offered;
    // Returning true plays a user who accepts the offer, which is what leads on to the inspector.
    bool MessageOffering(QWidget*, const QString&, const QString&, ui::MessageIcon,
                         const QString& offer) override {
        offered = offer;
        return true;
    }
};

TEST(ViewKeys, TheMessageOfAScanThatStoppedShortOpensTheInspector) {
    rmwriter::TempDir dir;
    const std::filesystem::path file = dir / "damaged.rm";
    rmwriter::WriteFileBytes(file, viewtest::DamagedMinute());
    std::vector<std::string> inspected;
    ui::WindowOpeners().inspect = [&](const std::string& path) { inspected.push_back(path); };
    OfferingDialogs dialogs;
    ui::Form1 form(dialogs);
    form.show();
    form.OpenFile(file.string());
    // click() returns when the analysis has ended and its message has been answered, so both
    // results can be read at once.
    form.Command6->click();
    EXPECT_EQ(dialogs.offered, QStringLiteral("&Inspect…"));
    EXPECT_EQ(inspected, std::vector<std::string>{file.string()});
    ui::WindowOpeners() = {};
}

} // namespace
