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
    QCoreApplication::setApplicationName(QStringLiteral("korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    if (const std::optional<int> status = ui::AnswerWithoutWindows(argc, argv)) {
        return *status;
    }

    QApplication app(argc, argv);
    // The desktop finds the menu entry, and through it the icon, by these names.
    QApplication::setDesktopFileName(QStringLiteral("org.example.korvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.example.korvane")));

    // Qt's own options are gone from argv now; what is left must be ours.
    QCommandLineParser parser;
    ui::SetUpCommandLine(parser);
    if (!parser.parse(ui::ArgumentsAsBytes(argc, argv))) {
        std::fprintf(stderr, "korvane: %s (see --help)\n",
                     parser.errorText().toLatin1().constData());
        return 2;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "korvane: more than one FILE given (see --help)\n");
        return 2;
    }

    ui::PlatformDialogs dialogs;
    ui::Form1 form(dialogs);
    ui::ShowMainWindow(form, ui::FileArgument(parser));
    return QApplication::exec();
}
