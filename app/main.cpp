// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Version.h"
#include "ui/CommandLine.h"
#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/Openers.h"
#include "ui/collection/CollectionWindow.h"
#include "ui/common/ViewDialogs.h"
#include "ui/fileview/FileViewWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <filesystem>

namespace {

// A path given on the command line, absolute, as bytes.
std::string Absolute(const std::string& path) {
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(path, code);
    return code ? path : absolute.string();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("korvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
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

    ui::PlatformViewDialogs viewDialogs;
    // Each inspector is a window of its own that goes when it is closed.
    ui::WindowOpeners().inspect = [&viewDialogs](const std::string& path) {
        auto* window = new ui::FileViewWindow(viewDialogs);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->Open(path);
    };
    // And so is each collection view; without a folder it asks for one.
    ui::WindowOpeners().collection = [&viewDialogs](const std::string& folder) {
        auto* window = new ui::CollectionWindow(viewDialogs);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        if (folder.empty()) {
            window->ChooseFolder();
        } else {
            window->OpenFolder(folder);
        }
    };

    ui::PlatformDialogs dialogs;
    ui::Form1 form(dialogs);
    const std::string inspect = ui::OptionArgument(parser, "inspect");
    const std::string collection = ui::OptionArgument(parser, "collection");
    if (!inspect.empty()) {
        ui::OpenInspector(Absolute(inspect));
    } else if (parser.isSet(QStringLiteral("collection"))) {
        ui::OpenCollection(collection.empty() ? collection : Absolute(collection));
    } else {
        ui::ShowMainWindow(form, ui::FileArgument(parser));
    }
    return QApplication::exec();
}
