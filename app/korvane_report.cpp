// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report: the header report, the whole analysis file, the figures as JSON or CSV, the
// integrity check or the bitrate picture of RealMedia files and folders, for scripts and batch
// use. The analysis is what the main window
// would save after "..." chose the file and "Analyse" ran with the given window size and number
// of ranges.
#include "analysis/StopRequest.h"
#include "app/PlotCommand.h"
#include "app/report/Analyse.h"
#include "app/report/Collection.h"
#include "app/report/FileList.h"
#include "app/report/Jobs.h"
#include "app/report/Options.h"
#include "app/report/Output.h"
#include "app/report/Progress.h"
#include "app/report/RepairCommand.h"
#include "app/report/SummaryMode.h"
#include "app/report/Writers.h"
#include "realmedia/Version.h"

#include <QCoreApplication>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>

namespace {

void WriteError(const std::string& bytes) {
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }
}

// SIGINT and SIGTERM: no new file is started, the files under way are given up (their temporary
// files removed), the output ends after the last whole file. A second signal ends the program at
// once.
void OnStopSignal(int signal) {
    if (analysis::StopRequested() != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    analysis::RequestStop(report::kExitSignalBase + signal);
}

void HandleSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe is seen as EPIPE, so that the run can end cleanly, without its temporary
    // files.
    std::signal(SIGPIPE, SIG_IGN);
}

// A standard descriptor that the caller closed (">&-") is held by /dev/null, opened for reading
// only: no file of the run takes its number, so no output or error line can land in an analysis
// file or a picture, and every write to it still fails and is reported.
void HoldClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY); // the lowest free number: fd
            if (held >= 0 && held != fd) {
                ::close(held);
            }
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    HoldClosedStandardDescriptors();
    HandleSignals();
    const auto app = cli::MakeReportApplication(argc, argv);
    QCoreApplication::setApplicationName("korvane-report");
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));

    const auto parsed = report::ParseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    report::Options options = std::get<report::Options>(parsed);

    if (options.mode == report::Mode::Plot) {
        const int status = cli::RunPlot({options.plotPath, options.plotSize, options.paths,
                                         options.windowSeconds, options.decimalSeparator,
                                         options.plotView, options.linkBps, options.prerollMs});
        const int stop = analysis::StopRequested();
        return stop != 0 ? stop : status;
    }

    if (options.mode == report::Mode::Summary) {
        return report::RunSummary(options);
    }

    std::vector<std::string> emptyFolders;
    // Raw RealAudio files are read where the output has room for them: JSON, the check and the
    // repair (which names a cut one as a file it cannot repair, as the check names it damaged).
    const bool rawAudio = options.format == report::Format::Json ||
                          options.mode == report::Mode::Check ||
                          options.mode == report::Mode::Repair;
    std::vector<std::string> names = options.paths;
    std::string failure;
    if (!report::AddNameList(options, names, failure)) {
        WriteError(report::OutputLine("korvane-report: " + failure, options.stderrTerminal));
        return report::kExitUsage;
    }
    std::function<bool(const std::string&)> inShard;
    if (options.shardCount > 1) {
        inShard = [&options](const std::string& path) {
            return report::ShardOf(path, options.shardCount) == options.shardIndex;
        };
    }
    std::vector<report::ListedFile> files =
        report::ListFiles(names, &emptyFolders, rawAudio, inShard);
    for (const std::string& folder : emptyFolders) {
        WriteError(report::OutputLine("korvane-report: " + folder + ": no RealMedia file found",
                                      options.stderrTerminal));
    }
    if (options.mode == report::Mode::Save) {
        report::MarkCollidingSaves(files);
    }
    report::RefuseCollidingCopies(files, options);
    report::RunFiles run;
    if (!report::OpenRunFiles(options, run, failure)) {
        WriteError(report::OutputLine("korvane-report: " + failure, options.stderrTerminal));
        return report::kExitSomeFailed;
    }
    // --resume: the files whose records are in the output already, as they were then.
    std::erase_if(files, [&run](const report::ListedFile& file) {
        const auto logged = run.done.files.find(file.path);
        return logged != run.done.files.end() && logged->second == report::StampOf(file.path);
    });
    report::Progress progress(files.size());
    report::RecordOutput& out = run.out;
    const auto writeOut = [&](std::string_view bytes) {
        if (!out.Write(bytes)) {
            // Nothing more can be told: stop. A reader that went away ends the run quietly.
            analysis::RequestStop(out.ReaderGone() ? report::kExitReaderGone
                                                   : report::kExitSomeFailed);
            return false;
        }
        return true;
    };
    if (out.End() == 0) {
        writeOut(report::OutputStart(options));
    }
    // What each file was when it was read, and the seconds it took, for the job log.
    std::vector<report::FileStamp> stamps(options.joblogPath.empty() ? 0 : files.size());
    std::vector<double> seconds(stamps.size());
    // One file is worked on this thread: its records go out as they are made, so that the
    // memory of --frames does not grow with the file. Not with a job log, which names a file
    // once its records are whole in the output.
    if (files.size() == 1 && options.joblogPath.empty() && !options.resume) {
        options.streamRecords = writeOut;
    }
    int status = report::kExitAllRead;
    bool damaged = false;
    report::RunInOrder(
        files.size(), options.jobs,
        [&](std::size_t index) {
            const auto start = std::chrono::steady_clock::now();
            if (!stamps.empty()) {
                stamps[index] = report::StampOf(files[index].path);
            }
            const report::FileResult result = report::AnalyseFile(files[index], options);
            if (!seconds.empty()) {
                seconds[index] =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            try {
                return report::WriteResult(result, options);
            } catch (const std::exception& error) {
                report::FileOutput output;
                output.err = report::OutputLine("korvane-report: " + result.path +
                                                    ": cannot write the result: " + error.what(),
                                                options.stderrTerminal);
                output.failed = true;
                return output;
            }
        },
        [&](std::size_t index, report::FileOutput&& output) {
            if (!output.err.empty() || options.stdoutTerminal) {
                progress.Clear(); // the line would be in the way of this output
            }
            WriteError(output.err);
            // The log names a file once its record is whole in the output.
            if (writeOut(output.out) && !stamps.empty() &&
                !run.log.Write(report::JobLogLine(files[index].path, stamps[index],
                                                  output.failed    ? report::kExitSomeFailed
                                                  : output.damaged ? report::kExitDamaged
                                                                   : report::kExitAllRead,
                                                  seconds[index], out.End()))) {
                analysis::RequestStop(report::kExitSomeFailed);
            }
            if (output.failed) {
                status = report::kExitSomeFailed;
            }
            damaged = damaged || output.damaged;
            if (index + 1 < files.size()) {
                progress.Show(index + 1, files[index + 1].path);
            }
        },
        [&](std::size_t index, std::size_t emitted) { progress.Show(emitted, files[index].path); },
        [] { return analysis::StopRequested() != 0; });
    progress.Clear();
    if (analysis::StopRequested() == 0 && !out.Close()) {
        analysis::RequestStop(report::kExitSomeFailed);
    }
    if (out.Failed() && !out.ReaderGone()) {
        WriteError(out.ErrorLine());
    }
    if (!options.joblogPath.empty() && !run.log.Close()) {
        WriteError(run.log.ErrorLine());
        analysis::RequestStop(report::kExitSomeFailed);
    }
    if (const int stop = analysis::StopRequested()) {
        return stop;
    }
    return status == report::kExitAllRead && damaged ? report::kExitDamaged : status;
}
