// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Form1.h"
#include "realmedia/Caption.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"
#include "ui/AnsiText.h"
#include "ui/CommandLine.h"
#include "ui/Dialogs.h"
#include "ui/PictureBox.h"
#include "ui/frmHisto.h"
#include "ui/mdlOpenFile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDropEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using ui::AnsiTextOf;
using ui::Form1;
using ui::MessageIcon;
using ui::PathTextOf;

// Works the main window through its controls, the command line and drag and drop, and compares
// lists, labels, messages, saved files and drawn pixels with values worked out from generated
// files. FakeDialogs takes the place of the real dialogs: a test queues the names to choose and
// then looks at the messages recorded. Button clicks run to their end before they return, so
// results can be read straight away. To act in the middle of a scan, a test posts a zero timer
// first, which fires while the scan lets events through. Most expected numbers come from
// VideoFile, whose frames are evenly spaced and equal in size.
struct Shown {
    QString text;
    QString title;
    MessageIcon icon;
};

// Answers the Open dialog from a queue and records the message boxes.
class FakeDialogs : public ui::Dialogs {
public:
    // Names to hand out, the oldest first. An empty queue plays a user who cancels.
    std::deque<QString> files;
    std::vector<Shown> messages;
    // Shows whether a path came through the dialog: a file from the command line or a drop must
    // leave it unchanged.
    int chooseCalls = 0;
    // The arguments of the latest call, overwritten by the next one.
    QString filter, title, initialDir;
    QWidget* owner = nullptr;

    // The arguments are noted before the queue is looked at, so a cancelled choice is recorded
    // like any other.
    QString ChooseFile(QWidget* dialogOwner, const QString& dialogFilter,
                       const QString& dialogTitle, const QString& dir) override {
        ++chooseCalls;
        owner = dialogOwner;
        filter = dialogFilter;
        title = dialogTitle;
        initialDir = dir;
        if (files.empty()) {
            return {};
        }
        QString file = files.front();
        files.pop_front();
        return file;
    }
    // Returns at once where a real box would wait for a click, so a failing action goes on to its
    // end within the test.
    void Message(QWidget*, const QString& text, const QString& messageTitle,
                 MessageIcon icon) override {
        messages.push_back({text, messageTitle, icon});
    }
};

// Video frames of one 1000-byte packet every 40 ms from 0 to lastMs, an audio packet beside
// every fifth frame. With one-second windows the first window has 27 frames (216000 bits/s),
// the others 25 (200000 bits/s).
fs::path VideoFile(const fs::path& path, std::int32_t lastMs = 4960,
                   std::int32_t videoAvgBitRate = 305900) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    // The last frame lasts 40 ms as well: with lastMs at 4960 the file announces 5000 ms.
    b.prop.duration = lastMs + 40;
    b.streams[1].avgBitRate = videoAvgBitRate;
    if (videoAvgBitRate == 0) {
        b.streams[0].avgBitRate = 0; // slot 1 stands in for a video stream without a bitrate
    }
    // Both bytes are Windows-1252: e9 is é and 80 is the euro sign. Neither is valid UTF-8 here,
    // so a report decoded the wrong way would show.
    b.cont->title = "Caf\xe9 \x80";
    for (std::int32_t t = 0; t <= lastMs; t += 40) {
        // The audio packet is written ahead of the video packet with the same time. Its bytes are
        // not part of the expected bitrates, which count video alone.
        if (t % 200 == 0) {
            b.packets.push_back({0, t, 500, {}, 0, std::nullopt});
        }
        // 988 bytes of data and a 12-byte packet header make the 1000 bytes that the bitrates
        // count: 25 packets are 25 x 1000 x 8 = 200000 bits.
        b.packets.push_back({1, t, 988, {}, 0, std::nullopt});
    }
    return b.WriteTo(path);
}

// Decodes the path as UTF-8, so it suits names in that encoding. Tests with other bytes build
// their text in another way.
QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

class Form1Test : public ::testing::Test {
protected:
    // The form is held by pointer, so that a test can drop this one and start again with a fresh
    // window.
    void SetUp() override {
        form = std::make_unique<Form1>(dialogs);
        form->show();
    }

    // Queues the name before the click, because the click asks for it and reads the header before
    // it returns.
    void Choose(const fs::path& path) {
        dialogs.files.push_back(Q(path));
        form->Command1->click();
    }

    // The histogram window exists after its first use. Asked for earlier, this records a failure
    // and gives null.
    ui::PictureBox* Picture() const {
        EXPECT_NE(form->HistogramWindow(), nullptr);
        return form->HistogramWindow() == nullptr ? nullptr : form->HistogramWindow()->picHistoR;
    }

    std::vector<QString> ListLines() const {
        std::vector<QString> lines;
        for (int i = 0; i < form->List1->count(); ++i) {
            lines.push_back(form->List1->item(i)->text());
        }
        return lines;
    }

    // The bitrate that each line carries as a number beside its text.
    std::vector<std::int32_t> ItemData() const {
        std::vector<std::int32_t> data;
        for (int i = 0; i < form->List1->count(); ++i) {
            data.push_back(form->List1->item(i)->data(Qt::UserRole).value<std::int32_t>());
        }
        return data;
    }

    // The buttons that need an analysis change together, while "..." and Analyse have to stay
    // usable in both states.
    void ExpectAnalysisButtons(bool enabled) const {
        EXPECT_EQ(form->Command2->isEnabled(), enabled);
        EXPECT_EQ(form->Command3->isEnabled(), enabled);
        EXPECT_EQ(form->Command4->isEnabled(), enabled);
        EXPECT_TRUE(form->Command1->isEnabled());
        EXPECT_TRUE(form->Command6->isEnabled());
    }

    // The form comes last and so is destroyed first, while the dialogs it was built on still
    // exist.
    rmwriter::TempDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<Form1> form;
};

// What VideoFile gives with its defaults and one-second windows. Of its 125 frames these lines
// hold 27 + 3 x 25 = 102; the 23 left at the end do not complete a fifth window and get no line.
const std::vector<QString> kFiveSecondLines = {
    QStringLiteral("Time :  00:00:01.000\tBitrate :  216000  Bits/s\t Nbr packet :  27"),
    QStringLiteral("Time :  00:00:02.000\tBitrate :  200000  Bits/s\t Nbr packet :  25"),
    QStringLiteral("Time :  00:00:03.000\tBitrate :  200000  Bits/s\t Nbr packet :  25"),
    QStringLiteral("Time :  00:00:04.000\tBitrate :  200000  Bits/s\t Nbr packet :  25"),
};

// How many pixels of the picture's column at fraction of its width are in the drawing colour.
int BarPixels(ui::PictureBox* picture, double fraction) {
    // Counts down one column of the image. A bar is a vertical line, so the count is its height in
    // pixels. The fraction has to stay below 1, or x would lie outside the image.
    const QImage image = picture->Image();
    const int x = static_cast<int>(fraction * image.width());
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        count += image.pixelColor(x, y) == picture->ForeColor() ? 1 : 0;
    }
    return count;
}

TEST_F(Form1Test, StartsWithTheLayoutAndStatesOfTheWindow) {
    EXPECT_EQ(form->windowTitle().toStdString(), realmedia::kProgramCaption);
    EXPECT_EQ(form->size(), QSize(752, 581));
    // Equal limits leave no room to resize the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()); // fixed border
    EXPECT_EQ(form->focusWidget(), form->List1);
    ExpectAnalysisButtons(false);

    // Positions are in twips, 15 to a pixel here. Command6 at 4560, 8040 with size 1335 by 495 has
    // to lie at 304, 536 with size 89 by 33.
    struct Control {
        const char* name;
        QString text;
        QRect twips;
    };
    const Control controls[] = {
        {"List1", {}, {240, 4800, 6135, 2985}},
        {"Text1", {}, {240, 120, 5175, 300}},
        {"Command6", QStringLiteral("Analyse"), {4560, 8040, 1335, 495}},
        {"Command1", QStringLiteral("..."), {5520, 120, 615, 315}},
        {"Frame1", QStringLiteral("Header File"), {240, 720, 6135, 3855}},
        {"Text2", {}, {120, 240, 5895, 3495}},
        {"Text3", QStringLiteral("1"), {8280, 960, 615, 285}},
        {"LbMinBitrate", {}, {8280, 2160, 1215, 255}},
        {"LbMaxBitrate", {}, {8280, 2760, 1215, 255}},
        {"LbAvgBitrate", {}, {8280, 3360, 1215, 255}},
        {"Command2", QStringLiteral("Show Histogram"), {2760, 8040, 1575, 495}},
        {"Text4", QStringLiteral("10"), {8280, 1440, 615, 285}},
        {"Command3", QStringLiteral("Percent"), {6840, 8040, 1335, 495}},
        {"Text5", {}, {6600, 4800, 4455, 3015}},
        {"Label1", QStringLiteral("Min bitrate :"), {6720, 2160, 1095, 375}},
        {"Label2", QStringLiteral("Max bitrate :"), {6720, 2760, 1095, 375}},
        {"Label3", QStringLiteral("Avg bitrate :"), {6720, 3360, 1095, 255}},
        {"Label4", QStringLiteral("bits/s"), {9840, 2160, 495, 255}},
        {"Label5", QStringLiteral("bits/s"), {9840, 2760, 495, 255}},
        {"Label6", QStringLiteral("bits/s"), {9840, 3360, 495, 255}},
        {"Label7", QStringLiteral("Window size :"), {6720, 960, 1215, 255}},
        {"Label8", QStringLiteral("Number of range :"), {6720, 1440, 1335, 255}},
        {"Label9", QStringLiteral("sec"), {9120, 960, 375, 255}},
        {"Command4", QStringLiteral("Save Analyse"), {9000, 4080, 1575, 495}},
        {"LbProgressBitrate", {}, {360, 8160, 1935, 255}},
        {"LbProgressPercent", {}, {8520, 8160, 2175, 255}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // Looks the control up by its object name at any depth, so controls inside the frame are
        // found as well.
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        // A geometry is relative to the parent widget. Text2 stands at 120, 240 within Frame1, and
        // its parent is checked after the loop.
        EXPECT_EQ(widget->geometry(), QRect(c.twips.x() / 15, c.twips.y() / 15,
                                            c.twips.width() / 15, c.twips.height() / 15));
        EXPECT_TRUE(widget->isVisible());
        // The kind of control decides where its text is kept: a button's text, a group box's
        // title, an empty list, or else what ShownText gives.
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(frame->title(), c.text);
        } else if (qobject_cast<QListWidget*>(widget) != nullptr) {
            EXPECT_EQ(form->List1->count(), 0);
        } else {
            EXPECT_EQ(ui::ShownText(widget), c.text);
        }
    }
    EXPECT_EQ(form->Text2->parentWidget(), form->Frame1);

    // Keyboard focus walks the controls that take it in the order of their tab index.
    const std::vector<const QWidget*> order = {
        form->List1,    form->Text1, form->Command6, form->Command1, form->Text2,   form->Text3,
        form->Command2, form->Text4, form->Command3, form->Text5,    form->Command4};
    std::vector<const QWidget*> chain;
    const QWidget* widget = form->List1;
    // The focus chain is a ring through all widgets of the window, so the walk ends when it is
    // back at the list. The first step has to be let through, as it starts there, and 500 steps
    // bound the loop if the list is not reached again.
    for (int step = 0; step < 500 && (step == 0 || widget != form->List1); ++step) {
        // Labels and the inner parts of the text boxes are in the chain too and are passed over.
        if (std::find(order.begin(), order.end(), widget) != order.end()) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(chain, order);

    // Both boxes stay editable, and saving writes what stands in them at the time.
    for (QPlainTextEdit* box : {form->Text2, form->Text5}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_FALSE(box->isReadOnly());
    }
    const QFont font = form->Text2->font();
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    EXPECT_EQ(form->HistogramWindow(), nullptr); // created on first use
}

TEST_F(Form1Test, ChoosingAFileShowsItsHeaderReport) {
    const fs::path file = VideoFile(dir / "clip.rmvb");
    Choose(file);
    EXPECT_EQ(dialogs.owner, form.get());
    EXPECT_EQ(dialogs.filter,
              QStringLiteral("Real Media File (*.rm,*.rmvb)|*.rm;*.rmvb|All files (*)|*"));
    EXPECT_EQ(dialogs.title, QStringLiteral("Choose Source File"));
    EXPECT_EQ(dialogs.initialDir, ui::OpenDialogFolder(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(form->Text1->text(), Q(file));

    // The expected report comes from calling the header reader directly, so the test does not
    // repeat its wording.
    std::string report;
    realmedia::ScanParams params;
    realmedia::ReadHeader(realmedia::Input::Open(file.string()), 0, report, params);
    // Compared as bytes, which shows that the text box gives back the report it was handed,
    // including the bytes outside ASCII.
    EXPECT_EQ(AnsiTextOf(form->Text2), report);
    EXPECT_TRUE(form->Text2->toPlainText().contains(QString::fromUtf8("Title : Café €\n")));
    // The report ends its lines with CR LF, while the box holds plain line feeds. AnsiTextOf puts
    // the CR back.
    EXPECT_FALSE(form->Text2->toPlainText().contains(QLatin1Char('\r')));
    EXPECT_EQ(form->Params().videoAvgBitrate, 305900);
    EXPECT_EQ(form->Params().packetCount, params.packetCount);
    // A header alone is not enough for the histogram, the percentages or saving; these wait for an
    // analysis.
    ExpectAnalysisButtons(false);
    EXPECT_TRUE(dialogs.messages.empty());
}

// What ChoosingAFileShowsItsHeaderReport sees after "..." chose file.
void ExpectChosen(Form1& form, const fs::path& file) {
    // Takes the bytes behind the box instead of its text, so the check holds for names that are no
    // UTF-8 too.
    EXPECT_EQ(PathTextOf(form.Text1), file.string()) << "the name's bytes";
    std::string report;
    realmedia::ScanParams params;
    realmedia::ReadHeader(realmedia::Input::Open(file.string()), 0, report, params);
    EXPECT_EQ(AnsiTextOf(form.Text2), report);
    EXPECT_EQ(form.Params().packetCount, params.packetCount);
    EXPECT_EQ(form.List1->count(), 0);
    EXPECT_FALSE(form.Command2->isEnabled() || form.Command3->isEnabled() ||
                 form.Command4->isEnabled());
}

// Starts the window as `korvane ARGUMENTS...` would, run from the current folder.
void StartWith(Form1& form, const QStringList& arguments) {
    // Uses the program's own options and its own way of starting, so the tests cover the path from
    // the arguments to the chosen file.
    QCommandLineParser parser;
    ui::SetUpCommandLine(parser);
    // parse reports a wrong argument to the caller, where process would print it and end the test
    // program.
    ASSERT_TRUE(parser.parse(QStringList{QStringLiteral("korvane")} + arguments))
        << parser.errorText().toStdString();
    ui::ShowMainWindow(form, ui::FileArgument(parser));
    // Delivers what was posted during the start, so the caller can check the window without
    // running an event loop.
    QCoreApplication::sendPostedEvents();
}

TEST_F(Form1Test, AFileOnTheCommandLineIsChosenAtStart) {
    // The window made by the fixture has no file; it goes before one is started with an argument.
    form.reset();
    const fs::path file = VideoFile(dir / "clip.rmvb");
    // The current folder belongs to the whole process, so it is put back as soon as the window has
    // started.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(dir.Path())));
    form = std::make_unique<Form1>(dialogs);
    StartWith(*form, {QStringLiteral("clip.rmvb")}); // relative to the current folder
    QDir::setCurrent(cwd);
    EXPECT_TRUE(form->isVisible());
    // The argument was relative, yet the box has to hold the full path: the current folder has
    // changed again by now.
    ExpectChosen(*form, file);
    EXPECT_EQ(dialogs.chooseCalls, 0);
    EXPECT_TRUE(dialogs.messages.empty());

    form->Command6->click(); // the analysis goes on from there
    EXPECT_EQ(ListLines(), kFiveSecondLines);

    // Behind a link to a folder, ".." is the parent of the folder it points to: the name stays
    // as given where dropping "link/.." would name another file.
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "run");
    // The target is relative to the folder run, so link leads to sub. From there ".." is the
    // temporary folder, where clip.rmvb lies. Dropping "link/.." from the text would give
    // run/clip.rmvb, which does not exist.
    fs::create_directory_symlink("../sub", dir / "run" / "link");
    ASSERT_TRUE(QDir::setCurrent(Q(dir / "run")));
    form = std::make_unique<Form1>(dialogs);
    StartWith(*form, {QStringLiteral("link/../clip.rmvb")});
    QDir::setCurrent(cwd);
    // Expects the path with link and ".." still in it.
    ExpectChosen(*form, dir / "run" / "link" / ".." / "clip.rmvb");
    EXPECT_TRUE(dialogs.messages.empty());

    // A name that is no UTF-8 (Latin-1 "café"), as its bytes: the arguments are bytes as
    // Latin-1 characters.
    const fs::path latin1 = VideoFile(dir / "caf\xe9.rm");
    form = std::make_unique<Form1>(dialogs);
    // fromLatin1 turns each byte into the character of the same number, so the name's bytes can be
    // recovered exactly.
    StartWith(*form, {QString::fromLatin1(latin1.string())});
    ExpectChosen(*form, latin1);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1Test, AFileOnTheCommandLineThatFailsGivesTheMessageOfAFailedChoice) {
    form = std::make_unique<Form1>(dialogs);
    StartWith(*form, {Q(dir / "missing.rm")});
    // Stops here unless there is a single message, as the lines below index into the list.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("File error")));
    // The name stays in the box after the failure, so the user can see what was tried.
    EXPECT_EQ(form->Text1->text(), Q(dir / "missing.rm"));
    EXPECT_TRUE(form->isVisible());

    form = std::make_unique<Form1>(dialogs);
    // The message of the missing file has to go, or the check for silence below would find it.
    dialogs.messages.clear();
    StartWith(*form, {}); // no FILE: an empty window
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Text1->text(), QString());
    EXPECT_TRUE(dialogs.messages.empty());
}

// Drops data on the window as a file manager would, and lets the window act on it.
struct DropResult {
    // The answer to the drag entering the window, which decides whether the pointer shows that a
    // drop is possible.
    bool enterAccepted;
    bool dropAccepted;
};
// Sends both events straight to the target, without Qt's search for the widget under the pointer.
// The drop is sent even if the entry was refused, so the two answers are tested apart.
DropResult Drop(QWidget* target, const QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Set to refused first, so an accepted result can come from the window alone.
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    // Lets work that the drop posted for later run before the caller looks at the window.
    QCoreApplication::sendPostedEvents();
    return {enter.isAccepted(), drop.isAccepted()};
}

// The caller owns the result; the tests put it into a unique_ptr at once.
QMimeData* UrlData(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST_F(Form1Test, ADroppedFileIsChosenAndOtherDropsDoNothing) {
    const fs::path file = VideoFile(dir / "clip.rmvb");
    const fs::path other = VideoFile(dir / "other.rm", 1960);
    // These bytes are no UTF-8, so the URL below carries them percent-encoded, with the slashes
    // left as they are.
    const fs::path gbk = VideoFile(dir / "\xd6\xd0\xce\xc4.rm");
    // A folder with the ending of a media file, so that the name alone cannot decide what is
    // taken.
    fs::create_directories(dir / "folder.rm");
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        // The file expected to be chosen, or nothing where the drop has to be refused.
        std::optional<fs::path> chosen;
    };
    // The path of a real file, but as plain text instead of a URL, which the window does not take.
    auto text = std::make_unique<QMimeData>();
    text->setText(Q(file));
    Case cases[] = {
        {"one file", std::unique_ptr<QMimeData>(UrlData({QUrl::fromLocalFile(Q(file))})), file},
        {"a name that is no UTF-8",
         std::unique_ptr<QMimeData>(UrlData({QUrl::fromEncoded(
             "file://" + QByteArray::fromStdString(gbk.string()).toPercentEncoding("/"))})),
         gbk},
        {"several files: the first",
         std::unique_ptr<QMimeData>(
             UrlData({QUrl::fromLocalFile(Q(other)), QUrl::fromLocalFile(Q(file))})),
         other},
        {"a folder",
         std::unique_ptr<QMimeData>(UrlData({QUrl::fromLocalFile(Q(dir / "folder.rm"))})),
         std::nullopt},
        {"a web address",
         std::unique_ptr<QMimeData>(UrlData({QUrl(QStringLiteral("https://example.org/a.rm"))})),
         std::nullopt},
        {"text", std::move(text), std::nullopt},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case: its path box starts empty, so a name left by the case before
        // cannot pass for a result.
        form = std::make_unique<Form1>(dialogs);
        form->show();
        const DropResult result = Drop(form.get(), *c.data);
        // The entry has to be refused for the same data as the drop, or the pointer would promise
        // what the drop does not do.
        EXPECT_EQ(result.enterAccepted, c.chosen.has_value());
        EXPECT_EQ(result.dropAccepted, c.chosen.has_value());
        if (c.chosen) {
            ExpectChosen(*form, *c.chosen);
        } else {
            EXPECT_EQ(form->Text1->text(), QString());
        }
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.chooseCalls, 0);
    }

    const std::unique_ptr<QMimeData> missing(UrlData({QUrl::fromLocalFile(Q(dir / "gone.rm"))}));
    Drop(form.get(), *missing); // a file that fails: the message of a failed choice
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("File error")));
    // The path is shown although the file could not be read, as with a choice made in the dialog.
    EXPECT_EQ(form->Text1->text(), Q(dir / "gone.rm"));
}

TEST_F(Form1Test, TheWholeWindowTakesADrop) {
    // Qt hands a drop to the widget under the pointer or, when that takes no drops, to the first
    // of its parents that does: for every control, that must be the window.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        // The centre of the control in the window's coordinates, where a pointer over it would be.
        const QPoint centre = child->mapTo(form.get(), child->rect().center());
        QWidget* target = form->childAt(centre);
        // Climbs as Qt does. A text box takes drops by default and would end the walk early, so
        // this holds when each control has that turned off.
        while (target != nullptr && target != form.get() && !target->acceptDrops()) {
            target = target->parentWidget();
        }
        EXPECT_EQ(target, form.get())
            << child->objectName().toStdString() << " " << child->metaObject()->className();
    }
}

TEST_F(Form1Test, ADropDuringTheScanIsRefused) {
    Choose(VideoFile(dir / "long.rmvb", 59960));
    const fs::path other = VideoFile(dir / "other.rm", 1960);
    // With an interval of zero the scan lets events through as often as it can, which gives the
    // timer below its chance before the scan is over.
    form->SetTurnInterval(std::chrono::milliseconds(0));
    const std::unique_ptr<QMimeData> data(UrlData({QUrl::fromLocalFile(Q(other))}));
    // Empty until the timer has fired, which tells a refused drop from one that was not tried.
    std::optional<DropResult> result;
    // The timer is due at once but needs an event loop. The next one to run is inside the scan
    // that the click starts.
    QTimer::singleShot(0, [&] { result = Drop(form.get(), *data); });
    form->Command6->click();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->enterAccepted);
    EXPECT_FALSE(result->dropAccepted);
    // Gives a drop that was wrongly put off the chance to act before the path is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form->Text1->text(), Q(dir / "long.rmvb"));
    // The file has 1500 frames. The first window takes 27 and each later one 25: 27 + 58 x 25 =
    // 1477, and the 23 left complete no window.
    EXPECT_EQ(form->List1->count(), 59);
}

TEST_F(Form1Test, ChoosingAgainClearsTheResultsAndCancellingKeepsThem) {
    const fs::path file = VideoFile(dir / "clip.rmvb");
    Choose(file);
    form->Command6->click();
    ExpectAnalysisButtons(true);
    // Kept to compare the picture pixel by pixel after the next choice.
    const QImage bars = Picture()->Image();

    form->Command1->click(); // cancelled: the path goes, the results stay
    EXPECT_EQ(form->Text1->text(), QString());
    ExpectAnalysisButtons(false);
    EXPECT_EQ(ListLines(), kFiveSecondLines);
    EXPECT_FALSE(form->Text2->toPlainText().isEmpty());
    EXPECT_FALSE(form->Text5->toPlainText().isEmpty());
    EXPECT_EQ(form->LbMinBitrate->text(), QStringLiteral("200000"));
    form->Command6->click(); // only the warning now
    // Analyse goes by the path box, which the cancelled choice has emptied. The results on show do
    // not count as a file.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("select a file to analyse"));
    ExpectAnalysisButtons(false);

    // The list, percentages and labels are checked one by one, as a value left from the old file
    // would look like one of the new.
    Choose(file); // a file again: every result is cleared before its report is shown
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(form->Text5->toPlainText(), QString());
    for (QLabel* label : {form->LbAvgBitrate, form->LbMinBitrate, form->LbMaxBitrate,
                          form->LbProgressBitrate, form->LbProgressPercent}) {
        EXPECT_EQ(label->text(), QString()) << label->objectName().toStdString();
    }
    EXPECT_FALSE(form->Text2->toPlainText().isEmpty());
    EXPECT_EQ(Picture()->Image(), bars); // the histogram waits for the next analysis
}

TEST_F(Form1Test, AHeaderThatFailsEndsTheChoiceWithAMessage) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // none: the file is gone by the time it is read
        const char* message;
    };
    rmwriter::RmBuilder negativeLength = rmwriter::RmBuilder::AudioAndVideo();
    // Writes a length that the title's real size contradicts, and a negative one at that.
    negativeLength.cont->titleLen = -2;
    rmwriter::RmBuilder farOffset = rmwriter::RmBuilder::AudioAndVideo();
    // Just 15 below the largest signed 32-bit number, so a small step on from this offset no
    // longer fits.
    farOffset.prop.dataOffset = 0x7FFFFFF0;
    const Case cases[] = {
        {"negative-length.rm", negativeLength.Build(), "Invalid argument"},
        {"far-offset.rm", farOffset.Build(), "Overflow"},
        {"missing.rm", std::nullopt, "File error"},
    };
    // A full analysis first, so there is something for the failing choice to clear.
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // No bytes means that no file is written, and the choice names one that does not exist.
        if (c.bytes) {
            rmwriter::WriteFileBytes(dir / c.name, *c.bytes);
        }
        Choose(dir / c.name);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
        // The start alone is compared, since the rest of the message can name details such as the
        // path.
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(QString::fromLatin1(c.message)))
            << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(form->Text1->text(), Q(dir / c.name));
        // The report box has to be empty too: the header failed, and the report of the earlier
        // file must not stand beside the new name.
        EXPECT_EQ(form->Text2->toPlainText(), QString());
        EXPECT_EQ(form->List1->count(), 0);
        EXPECT_EQ(form->LbMinBitrate->text(), QString());
        ExpectAnalysisButtons(false);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Form1Test, AnalyseWithoutAPathOnlyWarns) {
    form->Command6->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("select a file to analyse"));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    ExpectAnalysisButtons(false);
    // The warning comes before any other work, so not even the histogram window has been made.
    EXPECT_EQ(form->HistogramWindow(), nullptr);
    EXPECT_EQ(form->LbProgressBitrate->text(), QString());
}

TEST_F(Form1Test, AnalyseListsTheWindowsAndDrawsTheHistogram) {
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(ListLines(), kFiveSecondLines);
    // The numbers behind the lines, in the same order as their texts.
    EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{216000, 200000, 200000, 200000}));
    EXPECT_EQ(form->LbMinBitrate->text(), QStringLiteral("200000"));
    EXPECT_EQ(form->LbMaxBitrate->text(), QStringLiteral("216000"));
    // The mean of the four windows: (216000 + 3 x 200000) / 4 = 204000.
    EXPECT_EQ(form->LbAvgBitrate->text(), QStringLiteral("204000"));
    EXPECT_EQ(form->LbProgressBitrate->text(), QStringLiteral("Progress :  100 %"));
    EXPECT_EQ(form->LbProgressPercent->text(), QStringLiteral("Progress :  100 %"));
    // The ranges run from the lowest window, 200000, up to 2 x 305900 - 200000 = 411800. A tenth
    // of the 211800 between is 21180, so the first range ends at 221180.
    EXPECT_TRUE(AnsiTextOf(form->Text5).starts_with("Bitrate between ( 200000 - 221180 ) :\t"));
    // One click on Analyse has filled the list, worked out the percentages and shown the
    // histogram, and now the other buttons can be used.
    ExpectAnalysisButtons(true);

    ui::frmHisto* histogram = form->HistogramWindow();
    ASSERT_NE(histogram, nullptr);
    EXPECT_TRUE(histogram->isVisible());
    EXPECT_EQ(histogram->windowTitle(), QStringLiteral("Histogram"));
    // Without a parent it is a window of its own, so Qt does not hide it along with the main
    // window.
    EXPECT_EQ(histogram->parentWidget(), nullptr);
    EXPECT_EQ(histogram->size(), QSize(637, 340));
    EXPECT_EQ(histogram->picHistoR->geometry(), QRect(8, 8, 617, 285));
    EXPECT_EQ(histogram->cmdOK->geometry(), QRect(512, 304, 105, 25));
    EXPECT_EQ(histogram->cmdOK->text(), QStringLiteral("OK"));
    EXPECT_FALSE(histogram->cmdOK->isDefault());

    // Scale: 11 units across (two per window of a five-second file), 611800 bits/s high. The
    // bars of the four windows stand at x = 2, 4, 6, 8; the first is 216000 high.
    ui::PictureBox* picture = histogram->picHistoR;
    EXPECT_FLOAT_EQ(picture->ScaleWidth(), 11);
    // Twice the announced video bitrate: 2 x 305900 = 611800.
    EXPECT_FLOAT_EQ(picture->ScaleHeight(), 611800);
    const int height = picture->Image().height();
    // The first bar should fill 216000 / 611800 of the height, about 35 per cent. Two pixels allow
    // for rounding and for the ends of the line.
    EXPECT_NEAR(BarPixels(picture, 2.0 / 11), height * 216000 / 611800, 2);
    for (double x : {4.0, 6.0, 8.0}) {
        EXPECT_NEAR(BarPixels(picture, x / 11), height * 200000 / 611800, 2) << x;
    }
    // Columns between the bars, and x = 10, where a fifth window would stand if the unfinished one
    // were drawn.
    for (double x : {1.0, 3.0, 10.0}) {
        EXPECT_EQ(BarPixels(picture, x / 11), 0) << x;
    }

    const QImage bars = picture->Image();
    histogram->cmdOK->click();
    EXPECT_FALSE(histogram->isVisible());
    // Show Histogram brings the hidden window back with the picture it had; no new analysis takes
    // place.
    form->Command2->click();
    EXPECT_TRUE(histogram->isVisible());
    EXPECT_EQ(picture->Image(), bars);
    histogram->resize(900, 500); // the controls stay where they are
    EXPECT_EQ(histogram->picHistoR->geometry(), QRect(8, 8, 617, 285));
    EXPECT_EQ(histogram->cmdOK->geometry(), QRect(512, 304, 105, 25));
    EXPECT_EQ(picture->Image(), bars);

    // A second analysis with two-second windows: 6 units across, bars at x = 2 and 4 only.
    form->Text3->setText(QStringLiteral("2"));
    form->Command6->click();
    EXPECT_EQ(form->List1->count(), 2);
    // The places are divided by 6, the new width of the scale, as the same x now lies further to
    // the right.
    EXPECT_GT(BarPixels(picture, 2.0 / 6), 0);
    EXPECT_GT(BarPixels(picture, 4.0 / 6), 0);
    // On the old scale these lie at 2/11 = 0.18 and 6/11 = 0.55 of the width, clear of the new
    // bars at 0.33 and 0.67, so a pixel found there would be from the old drawing.
    for (double x : {2.0, 6.0}) {
        EXPECT_EQ(BarPixels(picture, x / 11), 0) << x; // the old bars are gone
    }
}

TEST_F(Form1Test, AnalyseWithoutVideoBitrateSkipsTheScan) {
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    const QImage bars = Picture()->Image();
    // Hidden here, so that finding it visible later proves that the second analysis opened it.
    form->HistogramWindow()->cmdOK->click();

    // A bitrate of zero is written for both streams, so there is no announced rate to scale the
    // picture by.
    Choose(VideoFile(dir / "silent.rmvb", 4960, 0));
    ASSERT_EQ(form->Params().videoAvgBitrate, 0);
    form->Command6->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // The earlier lines are gone because the new choice cleared them, and the skipped scan put
    // none in their place.
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(form->LbProgressBitrate->text(), QString());
    EXPECT_EQ(form->LbMinBitrate->text(), QString());
    ExpectAnalysisButtons(true);
    EXPECT_TRUE(form->HistogramWindow()->isVisible()); // Show Histogram still ran
    // The picture is still that of the first file, as no scan has drawn a new one.
    EXPECT_EQ(Picture()->Image(), bars);
    EXPECT_EQ(form->Text5->toPlainText(), QString()); // Percent ran on no window at all

    // An unreadable window size still fails before anything else, scan or not.
    form->Text3->setText(QStringLiteral("abc"));
    form->Command6->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Type mismatch")));
}

TEST_F(Form1Test, AnalyseSaysOnceWhenItMeasuredNoVideo) {
    rmwriter::RmBuilder audio = rmwriter::RmBuilder::AudioAndVideo();
    // Takes away the last stream, the video, and leaves stream 0, the audio, to be measured.
    audio.streams.pop_back();
    for (std::int32_t t = 0; t <= 4000; t += 100) {
        audio.packets.push_back({0, t, 500, {}, 0, std::nullopt});
    }
    const fs::path audioPath = audio.WriteTo(dir / "audio.rm");
    rmwriter::RmBuilder multi = rmwriter::RmBuilder::AudioAndVideo();
    // Another MIME type for the same stream. It still has to be taken as video, so this file gives
    // no message about missing video.
    multi.streams[1].mimeType = "video/x-pn-MULTIRATE-realvideo";
    const fs::path multiPath = multi.WriteTo(dir / "multi.rm");

    Choose(audioPath);
    form->Command6->click();
    // The audio packets are listed all the same; the message explains what the numbers belong to.
    EXPECT_GT(form->List1->count(), 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(
        dialogs.messages[0].text,
        QStringLiteral("no video stream: the analysis measures stream 0, audio/x-pn-realaudio"));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Analyse"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    form->Command3->click(); // Percent alone says nothing
    EXPECT_EQ(dialogs.messages.size(), 1u);

    // Cut as well: one message box says both.
    dialogs.messages.clear();
    // Half the bytes go, while the header at the start still announces all packets, so the scan
    // runs into the end of the file.
    fs::resize_file(audioPath, fs::file_size(audioPath) / 2);
    // Chosen again after the cut, so the window starts from the shortened file.
    Choose(audioPath);
    form->Command6->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        QStringLiteral("no video stream: the analysis measures stream 0, audio/x-pn-realaudio\n\n"
                       "The analysis stopped at byte ")))
        << dialogs.messages[0].text.toStdString();
    // The early stop raises the icon from information to warning, although the first sentence is
    // the same as before.
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);

    dialogs.messages.clear();
    Choose(multiPath);
    // The stream number and its bitrate are the ones VideoFile would give, so the other type
    // changes nothing in the choice.
    EXPECT_EQ(form->Params().videoStream, 1);
    EXPECT_EQ(form->Params().videoAvgBitrate, 305900);
    form->Command6->click();
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1Test, AnalyseSaysOnceWhereAndWhyItStoppedEarly) {
    struct Case {
        const char* file;
        const char* text; // nullptr: no message
    };
    // The counts can be checked against the 3600 packets announced: with the zeros, 1800 read and
    // 1760 after them leave 40 lost in the damage. With the low count, 10 read and 3590 after them
    // are all of them.
    const Case cases[] = {
        {"sound", nullptr},
        {"zeros-in-the-middle",
         "The analysis stopped at byte 1403472, after 1800 of the 3600 packets the header "
         "announces: the packet there is damaged. The file holds 1760 packets after that point, "
         "which the windows do not show. The check (korvane-report --check) tells more."},
        {"low-prop-count",
         "The analysis stopped at byte 5892, after the 10 packets the header announces, yet the "
         "data section holds more. The file holds 3590 packets after that point, which the "
         "windows do not show. The check (korvane-report --check) tells more."},
        {"cut-in-the-first-packet",
         "The analysis stopped at byte 372, after 0 of the 3600 packets the header announces: the "
         "file is cut inside a packet there. The check (korvane-report --check) tells more."},
    };
    const std::vector<rmwriter::NamedFile> files = rmwriter::WalkFixtures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Picks the fixture by name. The assertion below stops the test for a name that is not
        // there, before the iterator is used.
        const auto file =
            std::find_if(files.begin(), files.end(),
                         [&](const rmwriter::NamedFile& f) { return f.name == c.file; });
        ASSERT_NE(file, files.end());
        rmwriter::WriteFileBytes(dir / file->name, file->bytes);
        dialogs.messages.clear();
        Choose(dir / file->name);
        form->Command6->click();
        // An undamaged file has to stay silent; the checks of a message do not apply to it.
        if (c.text == nullptr) {
            EXPECT_TRUE(dialogs.messages.empty());
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // The whole text is compared, including the offset and the counts, so a change of wording
        // has to be made here too.
        EXPECT_EQ(dialogs.messages[0].text.toStdString(), c.text);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Analyse"));
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
        form->Command3->click(); // Percent alone says nothing
        EXPECT_EQ(dialogs.messages.size(), 1u);
    }
}

TEST_F(Form1Test, AnalyseErrorsLeaveWhatWasWrittenAndTheWindowUsable) {
    struct Case {
        const char* windowSize;
        const char* message;
        bool listCleared;
    };
    // One size for each way to fail: no number, just above the limit of 32, zero, negative, and
    // far too large.
    const Case cases[] = {
        {"abc", "Type mismatch", false},
        {"33", "Overflow: the window size must be 32 seconds or less", false},
        {"0", "Division by zero", false},
        {"-1", "Invalid argument", false},
        {"40000", "Overflow", false},
    };
    // A good analysis first puts four lines into the list, which the failing ones below have to
    // leave alone.
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowSize);
        dialogs.messages.clear();
        form->Text3->setText(QString::fromLatin1(c.windowSize));
        form->Command6->click();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(QString::fromLatin1(c.message)))
            << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
        // The window size is looked at before the list is cleared, so the lines of the good
        // analysis are still there.
        EXPECT_EQ(form->List1->count(), 4);
    }

    // A path typed by hand that is no file: the list was already cleared by the scan.
    dialogs.messages.clear();
    form->Text3->setText(QStringLiteral("1"));
    // A folder in place of a file. The window size had to be put right first, or its error would
    // come before the path is tried.
    form->Text1->setText(Q(dir.Path()));
    form->Command6->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("File error")));
    EXPECT_EQ(form->List1->count(), 0);

    // The window still works.
    dialogs.messages.clear();
    Choose(dir / "clip.rmvb");
    form->Command6->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(ListLines(), kFiveSecondLines);
}

TEST_F(Form1Test, PercentFollowsTheEditedNumberOfRanges) {
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    // Kept for the last case, which goes back to 10 and has to give the same text. The case holds
    // a pointer into this string, so it must outlive the loop and stay unchanged.
    const std::string tenRanges = AnsiTextOf(form->Text5);

    struct Case {
        const char* ranges;
        const char* rangeText; // nullptr: the error, and Text5 keeps its text
        const char* message;
    };
    // The limits stay 200000 and 411800, and the number of ranges divides the 211800 between them:
    // by 2 it is 105900, by 4 it is 52950. Spaces around the number are allowed, and a single
    // range is refused.
    const Case cases[] = {
        {"2",
         "Bitrate between ( 200000 - 305900 ) :\t100 %\r\n"
         "Bitrate between ( 305900 - 411800 ) :\t0 %\r\n"
         "Bitrate upper ( 411800 ) :\t0 %\r\n",
         nullptr},
        {" 4 ",
         "Bitrate between ( 200000 - 252950 ) :\t100 %\r\n"
         "Bitrate between ( 252950 - 305900 ) :\t0 %\r\n"
         "Bitrate between ( 305900 - 358850 ) :\t0 %\r\n"
         "Bitrate between ( 358850 - 411800 ) :\t0 %\r\n"
         "Bitrate upper ( 411800 ) :\t0 %\r\n",
         nullptr},
        {"1", nullptr, "Division by zero"},
        {"x", nullptr, "Type mismatch"},
        {"10", tenRanges.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges);
        dialogs.messages.clear();
        // Read before the click, to show that a refused number leaves the old percentages in
        // place.
        const std::string before = AnsiTextOf(form->Text5);
        form->Text4->setText(QString::fromLatin1(c.ranges));
        form->Command3->click();
        if (c.rangeText != nullptr) {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(AnsiTextOf(form->Text5), c.rangeText);
            // Neither the windows nor their average depend on the number of ranges.
            EXPECT_EQ(form->LbAvgBitrate->text(), QStringLiteral("204000"));
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_TRUE(dialogs.messages[0].text.startsWith(QString::fromLatin1(c.message)));
            EXPECT_EQ(AnsiTextOf(form->Text5), before);
        }
    }
}

TEST_F(Form1Test, PercentCentresOnTheWindowsWhenTheAnnouncedRateIsNotAboveThem) {
    // The windows' average is 204000: ten ranges of 800 from the minimum, 200000.
    Choose(VideoFile(dir / "clip.rmvb", 4960, 200000));
    // The announced 200000 is not above the lowest window, so the ranges centre on the average
    // instead: they end at 2 x 204000 - 200000 = 208000, and a tenth of the 8000 between is 800.
    form->Command6->click();
    EXPECT_EQ(form->LbAvgBitrate->text(), QStringLiteral("204000"));
    const std::string text = AnsiTextOf(form->Text5);
    // Three of the four windows are at 200000, in the first range. The fourth, at 216000, lies
    // above 208000 and makes the 25 % of the last line.
    EXPECT_TRUE(text.starts_with("Bitrate between ( 200000 - 200800 ) :\t75 %\r\n")) << text;
    EXPECT_TRUE(text.ends_with("Bitrate between ( 207200 - 208000 ) :\t0 %\r\n"
                               "Bitrate upper ( 208000 ) :\t25 %\r\n"))
        << text;
}

TEST_F(Form1Test, SaveWritesTheWindowsTextsBesideTheFile) {
    // A title with bytes that no text box shows as such: they reach the file unchanged.
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.prop.duration = 5000;
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // The eight bytes are A, 0, B, CR, C, 81, 8d and ff.
    b.cont->title = std::string("A\0B\rC\x81\x8d\xff", 8);
    for (std::int32_t t = 0; t <= 4960; t += 40) {
        b.packets.push_back({1, t, 988, {}, 0, std::nullopt});
    }
    const fs::path file = b.WriteTo(dir / "clip.rmvb");
    Choose(file);
    form->Command6->click();
    form->Text4->setText(QStringLiteral("4")); // typed after the analysis: saved as typed

    form->Command4->click();
    // The new name replaces the ending of the chosen file, and the text lands in the same folder.
    const fs::path saved = dir / "clip.Analyse.txt";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("File : ") + Q(saved) + QStringLiteral(" saved !"));
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("File Saved"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);

    // Read anew from the file, so the expected text has the title's original bytes and not what
    // the box shows for them.
    std::string report;
    realmedia::ScanParams params;
    realmedia::ReadHeader(realmedia::Input::Open(file.string()), 0, report, params);
    const std::string expected =
        report + "\r\n\r\n" + "Min Bitrate :  200000 Bits/s\r\n" +
        "Max Bitrate :  216000 Bits/s\r\n" + "Avg Bitrate :  204000 Bits/s\r\n\r\n" +
        "PERCENT INFORMATIONS :\r\n\r\n\r\n" + "Range Number :  4\r\n\r\n" +
        AnsiTextOf(form->Text5) + "\r\n\r\n" + "ANALYSE Bits/s :\r\n\r\n\r\n" +
        "Window Size :  1 sec\r\n\r\n" +
        "Time :  00:00:01.000\tBitrate :  216000  Bits/s\t Nbr packet :  27\r\n" +
        "Time :  00:00:02.000\tBitrate :  200000  Bits/s\t Nbr packet :  25\r\n" +
        "Time :  00:00:03.000\tBitrate :  200000  Bits/s\t Nbr packet :  25\r\n" +
        "Time :  00:00:04.000\tBitrate :  200000  Bits/s\t Nbr packet :  25\r\n";
    // The file is compared byte by byte, line ends included.
    EXPECT_EQ(rmwriter::ReadFileBytes(saved), expected);
    // The saved number of ranges is 4, but the percentages are still those of ten: they change
    // when Percent is clicked, not when the number is typed.
    EXPECT_TRUE(AnsiTextOf(form->Text5).starts_with("Bitrate between ( 200000 - 221180 )"));

    // An edited report goes out through the code page, with CR LF line ends.
    form->Text2->setPlainText(QString::fromUtf8("edited\nCafé 中"));
    form->Command4->click();
    // The second save replaces the first. The line feed becomes CR LF, é is the byte e9, and the
    // Chinese character, which the code page lacks, becomes a question mark.
    EXPECT_TRUE(rmwriter::ReadFileBytes(saved).starts_with("edited\r\nCaf\xe9 ?\r\n\r\nMin"));
}

TEST_F(Form1Test, SaveIntoAPlaceThatCannotBeWrittenReportsTheError) {
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    // Under a regular file, so that even root cannot create it.
    form->Text1->setText(Q(dir / "clip.rmvb" / "clip.rmvb"));
    // The other boxes still hold a full analysis, so the path is the one thing wrong with this
    // save.
    form->Command4->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("File error")));
    // Nothing may be written beside the real file either.
    EXPECT_FALSE(fs::exists(dir / "clip.Analyse.txt"));
    // The results are still valid after the failed save, so they can be saved again to another
    // place.
    ExpectAnalysisButtons(true);
}

TEST_F(Form1Test, AClickDuringTheScanStartsNothing) {
    Choose(VideoFile(dir / "long.rmvb", 59960));
    form->SetTurnInterval(std::chrono::milliseconds(0));
    // The first analysis leaves all the buttons enabled, and its line count is what the
    // interrupted one is compared with.
    form->Command6->click();
    const int windows = form->List1->count();
    ASSERT_EQ(windows, 59);
    // Out of the way before the second analysis, which opens it again.
    form->HistogramWindow()->cmdOK->click();

    int clicks = 0;
    QString progressSeen;
    // A name is ready, so a click on "..." that got through would show in the dialog count and use
    // it up.
    dialogs.files.push_back(Q(dir / "long.rmvb"));
    // Fires inside the second scan. It notes the progress first, to prove afterwards that the
    // clicks came before the end.
    QTimer::singleShot(0, [&] {
        progressSeen = form->LbProgressBitrate->text();
        for (QPushButton* button :
             {form->Command1, form->Command6, form->Command3, form->Command2, form->Command4}) {
            button->click();
            ++clicks;
        }
    });
    form->Command6->click();
    // Shows that the timer ran and went through all five buttons.
    EXPECT_EQ(clicks, 5);
    // The one call is from Choose at the start of the test.
    EXPECT_EQ(dialogs.chooseCalls, 1);
    EXPECT_TRUE(dialogs.messages.empty());
    // A second scan started from within the first would have cleared the list or added lines to
    // it.
    EXPECT_EQ(form->List1->count(), windows);
    EXPECT_TRUE(progressSeen.startsWith(QStringLiteral("Progress :  ")));
    EXPECT_NE(progressSeen, QStringLiteral("Progress :  100 %")); // it came in the middle
    EXPECT_EQ(form->Text1->text(), Q(dir / "long.rmvb"));
}

// Counts how often this process has the file open, from the links that Linux keeps in
// /proc/self/fd. The comparison is of text, so the path has to be absolute and free of links.
int OpenDescriptorsOf(const fs::path& file) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor can be gone by the time its link is read. The error then goes into the
        // variable instead of being thrown, and the empty path matches no file.
        if (fs::read_symlink(entry.path(), error) == file) {
            ++count;
        }
    }
    return count;
}

TEST_F(Form1Test, ClosingTheMainWindowDuringTheScanStopsIt) {
    const fs::path file = VideoFile(dir / "long.rmvb", 59960);
    Choose(file);
    form->SetTurnInterval(std::chrono::milliseconds(0));
    int openDuringScan = 0;
    // Runs within the scan, so the window is closed while the click on Analyse has not yet
    // returned.
    QTimer::singleShot(0, [&] {
        openDuringScan = OpenDescriptorsOf(file);
        form->close();
    });
    form->Command6->click();
    // One open descriptor proves that the scan was under way when the window closed.
    EXPECT_EQ(openDuringScan, 1);
    // The scan has to let go of the file when it stops early, just as at its normal end.
    EXPECT_EQ(OpenDescriptorsOf(file), 0);
    // The whole file gives 59 lines, so fewer mean that the scan did not run on behind the closed
    // window.
    EXPECT_LT(form->List1->count(), 59);
    EXPECT_FALSE(form->isVisible());
    ASSERT_NE(form->HistogramWindow(), nullptr);
    // The steps that follow a finished scan must not bring up a histogram after the main window
    // has gone.
    EXPECT_FALSE(form->HistogramWindow()->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1Test, ClosingTheMainWindowClosesTheHistogramWindow) {
    Choose(VideoFile(dir / "clip.rmvb"));
    form->Command6->click();
    ASSERT_TRUE(form->HistogramWindow()->isVisible());
    // The histogram window has no parent, so closing the main window has to close it explicitly.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->HistogramWindow()->isVisible());
    // Looks at all windows of the application, because a single visible one would keep the program
    // running after the main window has closed.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    }
}

} // namespace
