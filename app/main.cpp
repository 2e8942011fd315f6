// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Version.h"
#include "ui/CommandLine.h"
#include "ui/Dialogs.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    // The desktop finds the menu entry, and through it the icon, by these names.
    QApplication::setDesktopFileName(QStringLiteral("org.example.korvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.example.korvane")));

    QCommandLineParser parser;
    ui::SetUpCommandLine(parser);
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "korvane: more than one FILE given (see --help)\n");
        return 2;
    }

    ui::PlatformDialogs dialogs;
    ui::Form1 form(dialogs);
    ui::ShowMainWindow(form, parser);
    return QApplication::exec();
}
