// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLine.h"

#include "ui/Form1.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ui {

void SetUpCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "korvane", "Shows the header and the video bitrate over time of a RealMedia file "
                   "(.rm, .rmvb)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("inspect"),
        QCoreApplication::translate("korvane", "Opens the inspector of FILE: its bitrate over "
                                               "time, header and check."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("collection"),
        QCoreApplication::translate("korvane", "Opens the collection view of every RealMedia "
                                               "file below DIR."),
        QStringLiteral("DIR")));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("korvane", "A RealMedia file to choose at start."),
        QStringLiteral("[FILE]"));
}

QStringList ArgumentsAsBytes(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLatin1(argv[i]);
    }
    return arguments;
}

std::string OptionArgument(const QCommandLineParser& parser, const char* name) {
    return parser.isSet(QLatin1StringView(name))
               ? parser.value(QLatin1StringView(name)).toLatin1().toStdString()
               : std::string();
}

std::string FileArgument(const QCommandLineParser& parser) {
    const QStringList files = parser.positionalArguments();
    return files.isEmpty() ? std::string() : files.constFirst().toLatin1().toStdString();
}

namespace {

constexpr int kUsage = 2;

int UsageError(const QString& message) {
    std::fprintf(stderr, "korvane: %s (see --help)\n", message.toLatin1().constData());
    return kUsage;
}

// Writes to standard output and checks it, as the end of a run must.
int Print(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) ==
            static_cast<std::size_t>(bytes.size()) &&
        std::fflush(stdout) == 0) {
        return 0;
    }
    std::fprintf(stderr, "korvane: cannot write the output: %s\n", std::strerror(errno));
    return 1;
}

// -platform, -style and the like: options of Qt's own that the application takes out of argv.
bool MayBeQtOption(const QString& argument) {
    return argument.size() > 2 && argument.startsWith(QLatin1Char('-')) &&
           !argument.startsWith(QStringLiteral("--"));
}

} // namespace

std::optional<int> AnswerWithoutWindows(int argc, char** argv) {
    QCommandLineParser parser;
    SetUpCommandLine(parser);
    const QStringList arguments = ArgumentsAsBytes(argc, argv);
    const bool parsed = parser.parse(arguments);
    const bool help =
        parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    const bool version = parser.isSet(QStringLiteral("version"));
    if (!parsed && !help && !version) {
        for (const QString& argument : arguments.mid(1)) {
            if (MayBeQtOption(argument)) {
                return std::nullopt;
            }
        }
        return UsageError(parser.errorText());
    }
    if (help) {
        QCoreApplication core(argc, argv); // the help text names the program from it
        if (parser.isSet(QStringLiteral("help-all"))) {
            parser.process(core); // prints the toolkit's options too, and exits
        }
        return Print(parser.helpText());
    }
    if (version) {
        return Print(QCoreApplication::applicationName() + QLatin1Char(' ') +
                     QCoreApplication::applicationVersion() + QLatin1Char('\n'));
    }
    if (parser.positionalArguments().size() > 1) {
        return UsageError(QStringLiteral("more than one FILE given"));
    }
    const int windows = (parser.isSet(QStringLiteral("inspect")) ? 1 : 0) +
                        (parser.isSet(QStringLiteral("collection")) ? 1 : 0) +
                        (parser.positionalArguments().isEmpty() ? 0 : 1);
    if (windows > 1) {
        return UsageError(QStringLiteral("--inspect, --collection and FILE open one window each; "
                                         "give one of them"));
    }
    return std::nullopt;
}

void ShowMainWindow(Form1& form, const std::string& file) {
    form.show();
    if (file.empty()) {
        return;
    }
    // The Open dialog gives absolute paths; so does the command line (as bytes: a path holds
    // them on this system), without . or .. where that names the same file: behind a link to a
    // folder, "link/.." is the parent of the folder it points to, not the folder of the link.
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(file, code);
    std::string path = code ? file : absolute.lexically_normal().string();
    struct stat given {};
    struct stat normal {};
    if (!code && ::stat(absolute.c_str(), &given) == 0 &&
        (::stat(path.c_str(), &normal) != 0 || normal.st_dev != given.st_dev ||
         normal.st_ino != given.st_ino)) {
        path = absolute.string();
    }
    QMetaObject::invokeMethod(
        &form, [&form, path] { form.OpenFile(path); }, Qt::QueuedConnection);
}

} // namespace ui
