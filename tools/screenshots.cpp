// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the desktop program's own windows through one analysis of the sample file, as a user
// would with "..." and "Analyse", and saves pictures of the main window and the histogram window.

#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/frmHisto.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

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

bool Save(QWidget* window, const QString& path) {
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: korvane-screenshots SAMPLE MAIN.png HISTOGRAM.png\n");
        return 2;
    }
    ScriptedDialogs dialogs(QFileInfo(args.at(1)).absoluteFilePath());
    ui::Form1 form(dialogs);
    form.show();
    QApplication::processEvents();
    form.Command1->click();
    form.Command6->click();
    if (dialogs.Failed() || form.HistogramWindow() == nullptr) {
        return 1;
    }
    // A window of the chase scene, selected, as a user looking at the list would have it.
    if (form.List1->count() > 50) {
        form.List1->setCurrentRow(50);
    }
    QApplication::processEvents();
    const bool saved = Save(&form, args.at(2)) && Save(form.HistogramWindow(), args.at(3));
    return saved ? 0 : 1;
}
