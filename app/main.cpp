// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Version.h"
#include "ui/CommandLine.h"
#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/Openers.h"
#include "ui/collection/CollectionWindow.h"
#include "ui/common/ViewDialogs.h"
#include "ui/inspector/InspectorWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A path given on the command line, absolute, as bytes.
std::string Absolute(const std::string& path) {
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(path, code);
    return code ? path : absolute.string();
}

// Qt's messages while the platform starts, held back: without a display Qt ends the program
// with a fatal message (an abort, after lines about plugins and reinstalling). That ending is
// replaced by one line and exit status 1; otherwise the messages go on as Qt would print them.
std::mutex g_heldMutex;
std::vector<std::pair<QtMsgType, std::string>> g_held;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs("korvane: the windows need a display (DISPLAY or WAYLAND_DISPLAY), and none "
                   "could be opened; korvane-report reads files without one\n",
                   stderr);
        std::_Exit(1);
    }
    const std::lock_guard lock(g_heldMutex);
    g_held.emplace_back(type, qFormatLogMessage(type, context, text).toStdString());
}

// Starts the platform; the messages held meanwhile go out once it has started.
class PlatformStart {
public:
    PlatformStart() : m_previous(qInstallMessageHandler(HoldMessage)) {}
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;
    ~PlatformStart() { Release(); }
    void Release() {
        if (m_released) {
            return;
        }
        m_released = true;
        qInstallMessageHandler(m_previous);
        const std::lock_guard lock(g_heldMutex);
        for (const auto& [type, line] : g_held) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        g_held.clear();
    }

private:
    QtMessageHandler m_previous;
    bool m_released = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("korvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    if (const std::optional<int> status = ui::AnswerWithoutWindows(argc, argv)) {
        return *status;
    }

    PlatformStart start;
    QApplication app(argc, argv);
    start.Release();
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
        auto* window = new ui::InspectorWindow(viewDialogs);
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
