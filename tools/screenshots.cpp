// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the desktop program's own windows through one analysis of the sample file, as a user
// would with "..." and "Analyse", and saves pictures of the main window and the histogram window;
// with more names, of the inspector (a damaged copy of the sample, its findings; the sample's
// header), of the comparison of the two, and of the collection view of their folder.

#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/collection/CollectionWindow.h"
#include "ui/collection/Thumbnails.h"
#include "ui/common/ViewDialogs.h"
#include "ui/frmHisto.h"
#include "ui/inspector/InspectorWindow.h"
#include "ui/inspector/PlotView.h"
#include "ui/inspector/ThumbnailStrip.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

// The Open dialog answers with the sample; a message box would mean the analysis went wrong.
class ScriptedDialogs : public ui::Dialogs {
public:
    explicit ScriptedDialogs(QString file) : m_file(std::move(file)) {}

    QString ChooseFile(QWidget*, const QString&, const QString&, const QString&) override {
        return m_file;
    }
    void Message(QWidget*, const QString& text, const QString& title, ui::MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        m_failed = true;
    }
    bool Failed() const { return m_failed; }

private:
    QString m_file;
    bool m_failed = false;
};

// The new windows ask nothing while the pictures are taken.
class NoViewDialogs : public ui::ViewDialogs {
public:
    QString ChooseFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    void Warn(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

// At size, or as much of it as the screen holds: at a scale factor of 2 a window shows as a
// user of that screen sees it.
void ResizeWithin(QWidget& window, QSize size) {
    if (const QScreen* screen = window.screen()) {
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    }
    window.resize(size);
}

bool Save(QWidget* window, const QString& path) {
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A copy of the sample beside it whose packets are overwritten a little after the middle, as a
// bad copy from a worn disc would be.
QString DamagedCopy(const QString& sample) {
    QFile in(sample);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = in.readAll();
    const qsizetype from = bytes.size() * 55 / 100;
    for (qsizetype k = from; k < from + 40000 && k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>(0xEE);
    }
    QString name = QFileInfo(sample).dir().filePath(QStringLiteral("korvane-sample-damaged.rmvb"));
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        return {};
    }
    return name;
}

bool WaitForRead(ui::InspectorWindow& window, const std::function<void()>& start) {
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&window, &ui::InspectorWindow::ReadEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    return ended;
}

// Turns the event loop until done() holds, for at most 60 s.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool InspectorPictures(const QString& sample, const QStringList& pictures) {
    const QString damaged = DamagedCopy(sample);
    if (damaged.isEmpty()) {
        std::fprintf(stderr, "cannot write the damaged copy of the sample\n");
        return false;
    }
    NoViewDialogs dialogs;
    ui::InspectorWindow window(dialogs);
    ResizeWithin(window, QSize(1100, 760));
    window.show();
    if (!WaitForRead(window, [&] { window.Open(QFile::encodeName(damaged).toStdString()); })) {
        return false;
    }
    // A finding chosen, as a user looking for the damage would have it.
    QAbstractItemModel* findings = window.findingsView->model();
    for (int r = 0; r < findings->rowCount(); ++r) {
        if (!findings->index(r, 3).data().toString().isEmpty()) {
            window.findingsView->setCurrentIndex(findings->index(r, 0));
            break;
        }
    }
    // The frames that do not decode marked, the keyframes' pictures under the plot, and the
    // pointer resting well before the damage.
    window.Decode();
    if (!WaitUntil([&] { return !window.Decoding() && !window.strip->Busy(); })) {
        return false;
    }
    const plot::Rect& area = window.plot->Layout().plot;
    const QPointF at(window.plot->XAt(5500), (area.top + area.bottom) / 2);
    QMouseEvent move(QEvent::MouseMove, at, window.plot->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.plot, &move);
    QElapsedTimer rest;
    rest.start();
    if (!WaitUntil([&] { return rest.elapsed() > 400 && !window.strip->Busy(); })) {
        return false;
    }
    QApplication::processEvents();
    if (!Save(&window, pictures.at(0))) {
        return false;
    }
    // The frames by picture type over the whole file, and the header beside them.
    window.viewBox->setCurrentIndex(1);
    window.plot->ShowAll();
    window.tabs->setCurrentWidget(window.headerTree);
    QApplication::processEvents();
    if (!Save(&window, pictures.at(1))) {
        return false;
    }
    // The buffer over a modem, with a few seconds of preroll.
    window.viewBox->setCurrentIndex(3);
    window.linkBox->setCurrentText(QStringLiteral("modem56"));
    window.prerollBox->setValue(5000);
    QApplication::processEvents();
    if (!Save(&window, pictures.at(2))) {
        return false;
    }
    window.viewBox->setCurrentIndex(0);
    window.plot->ShowAll();
    if (!WaitForRead(window, [&] { window.Compare(QFile::encodeName(sample).toStdString()); })) {
        return false;
    }
    window.plot->SetView(25000, 50000);
    // The windows around the damage, where the two files differ.
    window.compareView->scrollTo(window.compareView->model()->index(33, 0),
                                 QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    return Save(&window, pictures.at(3));
}

// The collection view of the sample's folder, filled.
bool CollectionPicture(const QString& folder, const QString& picture) {
    NoViewDialogs dialogs;
    ui::CollectionWindow window(dialogs);
    ResizeWithin(window, QSize(1200, 360));
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &ui::CollectionWindow::ReadEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    window.OpenFolder(QFile::encodeName(folder).toStdString());
    loop.exec();
    // The pictures of the rows in view: painting asks for them, korvane-report makes them.
    window.grab();
    QElapsedTimer waited;
    waited.start();
    while (window.Pictures()->Running() > 0 && waited.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    window.table->resizeColumnsToContents();
    window.table->selectRow(1);
    QApplication::processEvents();
    return Save(&window, picture);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4 && args.size() != 9) {
        std::fprintf(stderr, "usage: korvane-screenshots SAMPLE MAIN.png HISTOGRAM.png "
                             "[INSPECTOR.png FRAMES.png BUFFER.png COMPARISON.png "
                             "COLLECTION.png]\n");
        return 2;
    }
    const QString sample = QFileInfo(args.at(1)).absoluteFilePath();
    ScriptedDialogs dialogs(sample);
    ui::Form1 form(dialogs);
    form.show();
    QApplication::processEvents();
    form.Command1->click();
    form.Command6->click();
    if (dialogs.Failed() || form.HistogramWindow() == nullptr) {
        return 1;
    }
    // A window of the busiest scene, selected, as a user looking at the list would have it.
    if (form.List1->count() > 50) {
        form.List1->setCurrentRow(50);
    }
    QApplication::processEvents();
    bool saved = Save(&form, args.at(2)) && Save(form.HistogramWindow(), args.at(3));
    if (saved && args.size() == 9) {
        form.hide();
        form.HistogramWindow()->hide();
        saved = InspectorPictures(sample, args.mid(4, 4)) &&
                CollectionPicture(QFileInfo(sample).absolutePath(), args.at(8));
    }
    return saved ? 0 : 1;
}
