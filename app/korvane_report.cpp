// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report: the header report, the whole analysis file, the figures as JSON or CSV, the
// integrity check or the bitrate picture of RealMedia files and folders, for scripts and batch
// use. The analysis is what the main window
// would save after "..." chose the file and "Analyse" ran with the given window size and number
// of ranges.
#include "app/PlotCommand.h"
#include "app/report/Analyse.h"
#include "app/report/FileList.h"
#include "app/report/Jobs.h"
#include "app/report/Options.h"
#include "app/report/Progress.h"
#include "app/report/Writers.h"
#include "realmedia/Version.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

#include <cstdio>

namespace {

void Write(const std::string& bytes, std::FILE* stream) {
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::fflush(stream);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const auto app = cli::MakeReportApplication(argc, argv);
    QCoreApplication::setApplicationName("korvane-report");
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));

    const auto parsed = report::ParseOptions(*app);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const report::Options& options = std::get<report::Options>(parsed);

    if (!options.plotPath.empty()) {
        QStringList files;
        for (const std::string& path : options.paths) {
            files << QFile::decodeName(QByteArray::fromStdString(path));
        }
        return cli::RunPlot(
            {QFile::decodeName(QByteArray::fromStdString(options.plotPath)),
             QString::fromStdString(options.plotSize), files,
             options.headerOnly || options.save || options.format != report::Format::Text,
             options.windowSize, options.decimalSeparator});
    }

    const std::vector<report::ListedFile> files = report::ListFiles(options.paths);
    report::Progress progress(files.size());
    const bool stdoutIsTerminal = ::isatty(1) != 0;
    Write(report::OutputStart(options), stdout);
    int status = report::kExitAllRead;
    bool damaged = false;
    report::RunInOrder(
        files.size(), options.jobs,
        [&](std::size_t index) {
            return report::WriteResult(report::AnalyseFile(files[index], options), options);
        },
        [&](std::size_t index, report::FileOutput&& output) {
            if (!output.err.empty() || stdoutIsTerminal) {
                progress.Clear(); // the line would be in the way of this output
            }
            Write(output.err, stderr);
            Write(output.out, stdout);
            if (output.failed) {
                status = report::kExitSomeFailed;
            }
            damaged = damaged || output.damaged;
            if (index + 1 < files.size()) {
                progress.Show(index + 1, files[index + 1].path);
            }
        },
        [&](std::size_t index, std::size_t emitted) { progress.Show(emitted, files[index].path); });
    progress.Clear();
    return status == report::kExitAllRead && damaged ? report::kExitDamaged : status;
}
