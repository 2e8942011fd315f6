// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report: the header report, or the whole analysis file, of RealMedia files, for scripts
// and batch use. The analysis is what the main window would save after "..." chose the file and
// "Analyse" ran with the given window size and number of ranges.
#include "analysis/AnalysisFile.h"
#include "analysis/Histogram.h"
#include "analysis/RangeDistribution.h"
#include "analysis/ScanPackets.h"
#include "app/CheckText.h"
#include "integrity/Check.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

struct Options {
    bool headerOnly = false;
    bool save = false;
    std::string windowSize = "1";
    std::string ranges = "10";
    std::string decimalSeparator = ".";
};

// Collects the list lines and labels; on a terminal, shows the scan's progress now and then.
class CollectingSink : public analysis::ScanSink {
public:
    CollectingSink(const std::string& path, const std::string& decimalSeparator)
        : m_path(path), m_decimalSeparator(decimalSeparator), m_showProgress(::isatty(2) != 0) {}

    void Cleared() override {
        lines.clear();
        bitrates.clear();
    }
    void WindowClosed(const analysis::WindowLine& window) override {
        lines.push_back(window.text);
        bitrates.push_back(window.itemData);
    }
    bool PacketRead(std::int32_t packetsRead, std::int32_t packetCount) override {
        if (m_showProgress && (packetsRead & 0xFFFF) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - m_lastShown > std::chrono::milliseconds(200)) {
                m_lastShown = now;
                const std::string text =
                    analysis::ScanProgressText(packetsRead, packetCount, m_decimalSeparator);
                std::fprintf(stderr, "\r%s: %s   ", m_path.c_str(), text.c_str());
                m_progressShown = true;
            }
        }
        return true;
    }
    void Finished(const std::string& minText, const std::string& maxText) override {
        minBitrate = minText;
        maxBitrate = maxText;
        if (m_progressShown) {
            std::fprintf(stderr, "\r\033[K");
        }
    }

    std::vector<std::string> lines;
    std::vector<std::int32_t> bitrates;
    std::string minBitrate;
    std::string maxBitrate;

private:
    std::string m_path;
    std::string m_decimalSeparator;
    bool m_showProgress;
    bool m_progressShown = false;
    std::chrono::steady_clock::time_point m_lastShown{};
};

realmedia::ReportSettings Settings(const Options& options) {
    realmedia::ReportSettings settings;
    settings.decimalSeparator = options.decimalSeparator;
    return settings;
}

std::string HeaderReport(const std::string& path, const Options& options) {
    realmedia::ScanParams params;
    std::string report;
    realmedia::ReadHeader(path, 0, report, params, Settings(options));
    return report;
}

analysis::AnalysisSnapshot Analyse(const std::string& path, const Options& options) {
    analysis::AnalysisSnapshot window;
    window.path = path;
    window.windowSize = options.windowSize;
    window.ranges = options.ranges;

    realmedia::ScanParams params;
    realmedia::ReadHeader(path, 0, window.report, params, Settings(options));

    const std::int16_t seconds =
        analysis::WindowSizeFromText(window.windowSize, options.decimalSeparator);
    CollectingSink sink(path, options.decimalSeparator);
    if (params.videoAvgBitrate != 0) {
        analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs, seconds);
        analysis::ScanPackets(path, seconds, params, sink);
        window.minBitrate = sink.minBitrate;
        window.maxBitrate = sink.maxBitrate;
        window.listLines = sink.lines;
    }
    if (const auto percent =
            analysis::ComputePercent(sink.bitrates, window.minBitrate, window.ranges,
                                     params.videoAvgBitrate, options.decimalSeparator)) {
        window.avgBitrate = percent->avgText;
        window.rangeText = percent->rangeText;
    }
    return window;
}

void WriteOut(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvane-report");
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes the bitrate analysis of RealMedia files (.rm, .rmvb), as the Save Analyse button "
        "of Korvane would save it, to standard output.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headerOption("header", "Write only the header report of each file.");
    const QCommandLineOption windowOption("window", "Window size in seconds (default 1).",
                                          "SECONDS", "1");
    const QCommandLineOption rangesOption("ranges", "Number of bitrate ranges (default 10).", "N",
                                          "10");
    const QCommandLineOption saveOption(
        "save", "Save each analysis beside its file instead, and print the saved name.");
    const QCommandLineOption checkOption(
        "check", "Check each file's integrity instead: a line \"FILE: ok|warnings|damaged\", "
                 "then one per finding (severity, code, offset, message). Exit status 3 when a "
                 "file is damaged, 1 when one cannot be opened or read (this wins), else 0.");
    parser.addOptions({headerOption, windowOption, rangesOption, saveOption, checkOption});
    parser.addPositionalArgument("FILE", "RealMedia files to read.", "FILE...");
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        std::fprintf(stderr, "korvane-report: no FILE given (see --help)\n");
        return 2;
    }
    Options options;
    options.headerOnly = parser.isSet(headerOption);
    options.save = parser.isSet(saveOption);
    options.windowSize = parser.value(windowOption).toLocal8Bit().toStdString();
    options.ranges = parser.value(rangesOption).toLocal8Bit().toStdString();
    options.decimalSeparator = QLocale::system().decimalPoint().toLocal8Bit().toStdString();

    int status = 0;
    bool damaged = false;
    for (const QString& file : files) {
        const std::string path = QFile::encodeName(file).toStdString();
        try {
            if (parser.isSet(checkOption)) {
                const integrity::CheckReport report = integrity::CheckFile(path);
                WriteOut(app::CheckText(path, report));
                damaged = damaged || report.verdict == integrity::Verdict::Damaged;
            } else if (options.headerOnly) {
                WriteOut(HeaderReport(path, options));
            } else if (options.save) {
                WriteOut(analysis::SaveAnalysis(Analyse(path, options)) + "\n");
            } else {
                WriteOut(analysis::AnalysisFileContent(Analyse(path, options)));
            }
        } catch (const realmedia::Error& error) {
            std::fprintf(stderr, "korvane-report: %s: %s\n", path.c_str(), error.what());
            status = 1;
        }
    }
    return status != 0 ? status : damaged ? 3 : 0;
}
