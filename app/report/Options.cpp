// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Options.h"

#include "codepage/CodePage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <thread>

namespace report {

namespace {

// Returns the status so that a caller can report and leave in one statement; the int becomes the
// second alternative of ParseOptions' result.
int UsageError(const QString& message) {
    std::fprintf(stderr, "korvane-report: %s (see --help)\n", message.toLocal8Bit().constData());
    return kExitUsage;
}

} // namespace

// Works in stages and returns at the first problem: syntax, then help and version, then the format
// and the options that exclude each other, then the values, and the file names last. The order
// matters, since the tests on --save, --header and --check read the format chosen before them.
std::variant<Options, int> ParseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes the bitrate analysis of RealMedia files (.rm, .rmvb), as the Save Analyse button "
        "of Korvane would save it, to standard output.\n"
        "A folder is walked recursively, names sorted, and gives every file that begins with "
        ".RMF.\n"
        "\n"
        "Exit status: 0 when every file was read, 1 when at least one failed (its error goes to "
        "standard error, or into its JSON line), 2 for a usage error; with --check, 3 when a "
        "file is damaged (1 wins over 3).");
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption headerOption("header", "Write only the header report of each file.");
    // value() returns the default given here when the option is absent, while isSet() stays false.
    // The window, ranges, format and plot size can therefore be read below without a test.
    const QCommandLineOption windowOption("window", "Window size in seconds (default 1).",
                                          "SECONDS", "1");
    const QCommandLineOption rangesOption("ranges", "Number of bitrate ranges (default 10).", "N",
                                          "10");
    const QCommandLineOption saveOption(
        "save", "Save each analysis beside its file instead, and print the saved name.");
    const QCommandLineOption formatOption(
        "format",
        "Output format: text (default, the analysis file), json (one JSON object per file and "
        "line) or csv (one row per window).",
        "FORMAT", "text");
    const QCommandLineOption codePageOption(
        "codepage",
        "Windows code page of the texts in the files, for the JSON output: 1250-1258, 874, 932, "
        "936, 949 or 950 (default: the one of the locale, else 1252).",
        "N");
    const QCommandLineOption jobsOption(
        "jobs", "Files analysed in parallel (default: the number of processors).", "N");
    const QCommandLineOption checkOption(
        "check", "Check each file's integrity instead: a line \"FILE: ok|warnings|damaged\", "
                 "then one per finding (severity, code, offset, message); with --format json a "
                 "\"check\" member.");
    const QCommandLineOption plotOption(
        "plot", "Draw the video bitrate of FILE over time into OUT, a .png or .svg picture.",
        "OUT");
    const QCommandLineOption plotSizeOption(
        "plot-size", "Size of the --plot picture in pixels (default 1200x500).", "WxH", "1200x500");
    parser.addOptions({headerOption, windowOption, rangesOption, saveOption, formatOption,
                       codePageOption, jobsOption, checkOption, plotOption, plotSizeOption});
    parser.addPositionalArgument("FILE", "RealMedia files or folders to read.", "FILE...");

    // parse() only reports a problem, whereas process() would print and end the program itself.
    // Help and version are therefore handled by hand below, and the caller gets a status in every
    // case.
    if (!parser.parse(app.arguments())) {
        return UsageError(parser.errorText());
    }
    // addHelpOption also registers help-all but returns a single option, so the other is asked for
    // by name. Help comes before the checks of conflicts and of FILE, so "--help" alone succeeds;
    // an unknown option is still refused first.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return kExitAllRead;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                    QCoreApplication::applicationVersion().toLocal8Bit().constData());
        return kExitAllRead;
    }

    Options options;
    // Compared exactly, so "JSON" in capitals is refused.
    const QString format = parser.value(formatOption);
    if (format == "text") {
        options.format = Format::Text;
    } else if (format == "json") {
        options.format = Format::Json;
    } else if (format == "csv") {
        options.format = Format::Csv;
    } else {
        return UsageError("unknown format \"" + format + "\": text, json or csv");
    }
    options.headerOnly = parser.isSet(headerOption);
    options.save = parser.isSet(saveOption);
    if (options.save && options.format != Format::Text) {
        return UsageError("--save writes the text format only");
    }
    if (options.headerOnly && options.format == Format::Csv) {
        return UsageError("--header has no CSV form");
    }
    options.check = parser.isSet(checkOption);
    // The plot path is not in options yet at this point, so the parser is asked for it.
    if (options.check && (options.headerOnly || options.save || parser.isSet(plotOption))) {
        return UsageError("--check goes with none of --header, --save and --plot");
    }
    if (options.check && options.format == Format::Csv) {
        return UsageError("--check has no CSV form");
    }
    // Both stay text as typed, and their ranges are not tested here: "--window abc" passes this
    // function.
    options.windowSize = parser.value(windowOption).toLocal8Bit().toStdString();
    options.ranges = parser.value(rangesOption).toLocal8Bit().toStdString();
    options.decimalSeparator = QLocale::system().decimalPoint().toLocal8Bit().toStdString();

    // The locale's code page is only the default and gives way to --codepage.
    options.codePage = codepage::AnsiCodePage(QLocale::system());
    if (parser.isSet(codePageOption)) {
        bool ok = false;
        options.codePage = parser.value(codePageOption).toInt(&ok);
        // toInt gives 0 for text that is not wholly a number, such as "1252x"; ok tells that apart
        // from a number that is no known code page.
        if (!ok || !codepage::IsKnownCodePage(options.codePage)) {
            return UsageError("unknown code page \"" + parser.value(codePageOption) +
                              "\": 1250-1258, 874, 932, 936, 949 or 950");
        }
    }
    // hardware_concurrency may return 0 when the number is not known; at least one job is needed.
    // The limit of 1024 below applies only to a number that was typed.
    options.jobs = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        options.jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > 1024) {
            return UsageError("--jobs needs a number from 1 to 1024");
        }
    }

    // Paths are kept as bytes in the encoding used for file names, like the FILE arguments below,
    // and not as display text.
    options.plotPath = QFile::encodeName(parser.value(plotOption)).toStdString();
    options.plotSize = parser.value(plotSizeOption).toStdString();

    for (const QString& path : parser.positionalArguments()) {
        options.paths.push_back(QFile::encodeName(path).toStdString());
    }
    // Tested last, so a wrong option is reported before a missing FILE.
    if (options.paths.empty()) {
        std::fprintf(stderr, "korvane-report: no FILE given (see --help)\n");
        return kExitUsage;
    }
    return options;
}

} // namespace report
