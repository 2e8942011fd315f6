// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report: the header report, the whole analysis file, the figures as JSON or CSV, the
// integrity check or the bitrate picture of RealMedia files and folders, for scripts and batch
// use. The analysis is what the main window
// would save after "..." chose the file and "Analyse" ran with the given window size and number
// of ranges.
#include "analysis/StopRequest.h"
#include "app/PlotCommand.h"
#include "realmedia/NameText.h"
#include "realmedia/Version.h"
#include "report/Analyse.h"
#include "report/Collection.h"
#include "report/FileList.h"
#include "report/Jobs.h"
#include "report/Options.h"
#include "report/Output.h"
#include "report/Progress.h"
#include "report/RecordTurns.h"
#include "report/RepairCommand.h"
#include "report/SummaryMode.h"
#include "report/Writers.h"

#include <QCoreApplication>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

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

// --plot OUT: the bitrate picture of the one FILE.
int RunPlotMode(const report::Options& options) {
    const int status = cli::RunPlot({options.plotPath, options.plotSize, options.paths,
                                     options.windowSeconds, options.decimalSeparator,
                                     options.plotView, options.linkBps, options.prerollMs});
    const int stop = analysis::StopRequested();
    return stop != 0 ? stop : status;
}

// --contact-sheet OUT and --thumbnails DIR: the keyframes of the one FILE.
int RunPicturesMode(const report::Options& options) {
    const int status = cli::RunPictures({options.mode == report::Mode::ContactSheet,
                                         options.picturesPath, options.paths, options.pictures,
                                         options.atMs, options.format == report::Format::Json});
    const int stop = analysis::StopRequested();
    return stop != 0 ? stop : status;
}

// What the modes that read the files one by one, in order, do differently.
struct FileMode {
    // Raw RealAudio files are read where the output has room for them: JSON, the check, the
    // repair (which names a cut one as a file it cannot repair, as the check names it damaged)
    // and the remux.
    bool rawAudio = false;
    bool claimsSaves = false;    // --save: the names beside the files, claimed by the first
    bool streamsRecords = false; // --frames, --gops: the records go out as they are made
    // --repair DIR, --remux DIR: where the copies go.
    const std::string* copyDir = nullptr;
};

FileMode FileModeOf(const report::Options& options) {
    FileMode mode;
    mode.rawAudio = options.format == report::Format::Json;
    switch (options.mode) {
    case report::Mode::Analysis:
    case report::Mode::Header:
    case report::Mode::Playback:
        break;
    case report::Mode::Save:
        mode.claimsSaves = true;
        break;
    case report::Mode::Check:
        mode.rawAudio = true;
        break;
    case report::Mode::Repair:
        mode.rawAudio = true;
        mode.copyDir = &options.repairDir;
        break;
    case report::Mode::Remux:
        mode.rawAudio = true;
        mode.copyDir = &options.remuxDir;
        break;
    case report::Mode::Frames:
    case report::Mode::Gops:
        mode.streamsRecords = true;
        break;
    case report::Mode::Plot: // their own runs, never file by file
    case report::Mode::ContactSheet:
    case report::Mode::Thumbnails:
    case report::Mode::Summary:
        break;
    }
    return mode;
}

// The run of the modes that read the files one by one: the FILE arguments and --files-from,
// each file read on one of the --jobs threads and its output written in the order of the files.
int RunFileMode(report::Options options) {
    if (options.decode) {
        if (const std::optional<int> status = cli::RunDecodingProgram()) {
            return *status;
        }
    }
    const FileMode mode = FileModeOf(options);
    std::string failure;
    report::NameList list;
    if (!options.filesFrom.empty() &&
        !list.Open(options.filesFrom, options.nullSeparated, failure)) {
        WriteError(
            report::OutputLine("korvane-report: --files-from: " + failure, options.stderrTerminal));
        return report::kExitUsage;
    }
    // The FILE arguments, then the names of --files-from as they are read.
    std::size_t argumentsTaken = 0;
    const auto nextArgument = [&](std::string& argument) {
        if (argumentsTaken < options.paths.size()) {
            argument = options.paths[argumentsTaken++];
            return true;
        }
        return !options.filesFrom.empty() && list.Next(argument);
    };
    std::function<bool(const std::string&)> inShard;
    if (options.shardCount > 1) {
        inShard = [&options](const std::string& path) {
            return report::ShardOf(path, options.shardCount) == options.shardIndex;
        };
    }
    report::FileSource source(nextArgument, mode.rawAudio, inShard);
    report::RunFiles run;
    if (!report::OpenRunFiles(options, run, failure)) {
        WriteError(report::OutputLine("korvane-report: " + failure, options.stderrTerminal));
        return report::kExitSomeFailed;
    }
    const auto noteEmpty = [&options](const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            WriteError(report::OutputLine("korvane-report: " + realmedia::ShownName(folder) +
                                              ": no RealMedia file found",
                                          options.stderrTerminal));
        }
    };
    // The files of the run, one at a time and in order: the names of --save and of the repaired
    // copies are claimed by the first file that has them, and with --resume the files whose
    // records are in the output already, as they were then, are passed over (the notes of empty
    // folders before them go with the next file).
    report::SaveClaims saves;
    report::CopyClaims copies;
    std::vector<std::string> emptyCarried;
    bool loggedFailed = false;  // a file passed over that failed when it was read
    bool loggedDamaged = false; // one that was damaged
    std::atomic<std::size_t> listed{0};
    std::atomic<bool> listedAll{false};
    const auto nextFile = [&]() -> std::optional<report::ListedFile> {
        while (std::optional<report::ListedFile> file = source.Next()) {
            if (mode.claimsSaves) {
                saves.Mark(*file);
            }
            copies.Refuse(*file, options);
            emptyCarried.insert(emptyCarried.end(), file->emptyBefore.begin(),
                                file->emptyBefore.end());
            const auto logged = run.done.files.find(file->path);
            if (logged != run.done.files.end() &&
                logged->second.stamp == report::StampOf(file->path)) {
                // Done before: the run exits as it would have with this file read again.
                loggedFailed = loggedFailed || logged->second.status == report::kExitSomeFailed;
                loggedDamaged = loggedDamaged || logged->second.status == report::kExitDamaged;
                continue;
            }
            file->emptyBefore = std::move(emptyCarried);
            emptyCarried.clear();
            ++listed;
            return file;
        }
        listedAll = true;
        return std::nullopt;
    };
    report::Progress progress;
    const auto found = [&]() -> std::optional<std::size_t> {
        return listedAll ? std::optional(listed.load()) : std::nullopt;
    };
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
    // The first two files, to know whether the run has one file only. The notes of the empty
    // folders before the first file come before any output.
    std::vector<report::ListedFile> firstFiles;
    for (int i = 0; i < 2; ++i) {
        if (std::optional<report::ListedFile> file = nextFile()) {
            firstFiles.push_back(std::move(*file));
        }
    }
    if (firstFiles.empty()) {
        noteEmpty(emptyCarried);
        emptyCarried.clear();
        noteEmpty(source.TakeEmptyFolders());
    } else {
        noteEmpty(firstFiles.front().emptyBefore);
        firstFiles.front().emptyBefore.clear();
    }
    if (out.End() == 0) {
        writeOut(report::OutputStart(options));
    }
    std::size_t firstTaken = 0;
    // The records of --frames and --gops go out as they are made, each file's in its turn, so
    // that the memory of the run grows neither with a file nor with the files. A job log still
    // names a file only once all its records are in the output.
    report::RecordTurns turns(writeOut);
    if (mode.streamsRecords) {
        options.streamRecords = [&turns](std::size_t order, std::string_view records) {
            return turns.Records(order, records);
        };
    }
    // Where the output ends after the last file emitted whole.
    std::uint64_t wholeEnd = out.End();
    const auto turnOf = [&](std::size_t order) {
        if (!turns.Turn(order) && !turns.Error().empty()) {
            WriteError(
                report::OutputLine("korvane-report: " + turns.Error(), options.stderrTerminal));
            analysis::RequestStop(report::kExitSomeFailed);
        }
    };
    options.oneFile = firstFiles.size() == 1;
    int status = report::kExitAllRead;
    bool damaged = false;
    const bool logged = !options.joblogPath.empty();
    // For the job log: what each file under way was when it was read, and the seconds it took.
    struct Read {
        report::FileStamp stamp;
        double seconds = 0;
    };
    std::mutex readMutex;
    std::map<std::size_t, Read> reads;
    // A DIR that this run creates is removed again when the run leaves nothing in it.
    struct stat dirInfo {};
    const bool createsDir =
        mode.copyDir != nullptr && ::stat(mode.copyDir->c_str(), &dirInfo) != 0 && errno == ENOENT;
    report::RunInOrder(
        [&]() -> std::optional<report::ListedFile> {
            if (firstTaken < firstFiles.size()) {
                return std::move(firstFiles[firstTaken++]);
            }
            return nextFile();
        },
        options.jobs,
        [&](std::size_t index, const report::ListedFile& file) {
            const auto start = std::chrono::steady_clock::now();
            const report::FileStamp stamp =
                logged ? report::StampOf(file.path) : report::FileStamp{};
            const report::FileResult result = report::AnalyseFile(file, options);
            if (logged) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const std::lock_guard lock(readMutex);
                reads.emplace(index, Read{stamp, seconds});
            }
            try {
                report::FileOutput output = report::WriteResult(result, options);
                if (result.repair) {
                    output.copy = result.repair->written;
                }
                if (result.remux) {
                    output.copy = result.remux->written;
                }
                return output;
            } catch (const std::exception& error) {
                report::FileOutput output;
                output.err = report::OutputLine("korvane-report: " + result.path +
                                                    ": cannot write the result: " + error.what(),
                                                options.stderrTerminal);
                output.failed = true;
                return output;
            }
        },
        [&](std::size_t index, const report::ListedFile& file, report::FileOutput&& output) {
            Read read;
            if (logged) {
                const std::lock_guard lock(readMutex);
                const auto kept = reads.find(index);
                if (kept != reads.end()) {
                    read = kept->second;
                    reads.erase(kept);
                }
            }
            if (!output.err.empty() || !file.emptyBefore.empty() || options.stdoutTerminal) {
                progress.Clear(); // the line would be in the way of this output
            }
            noteEmpty(file.emptyBefore);
            turnOf(index); // its records held until now, before the rest of its output
            WriteError(output.err);
            const bool recorded = analysis::StopRequested() == 0 && writeOut(output.out);
            if (!recorded) {
                WriteError(report::RemoveUnrecordedCopy(output.copy, options.stderrTerminal));
            }
            // The log names a file once its record is whole in the output.
            if (recorded && logged &&
                !run.log.Write(report::JobLogLine(file.path, read.stamp,
                                                  output.failed    ? report::kExitSomeFailed
                                                  : output.damaged ? report::kExitDamaged
                                                                   : report::kExitAllRead,
                                                  read.seconds, out.End()))) {
                analysis::RequestStop(report::kExitSomeFailed);
            }
            if (output.failed) {
                status = report::kExitSomeFailed;
            }
            damaged = damaged || output.damaged;
            if (recorded) {
                wholeEnd = out.End();
            }
            turnOf(index + 1); // the next file's records go out as they are made
        },
        [&](std::size_t, const report::ListedFile& file, std::size_t emitted) {
            progress.Show(emitted, found(), file.path);
        },
        [] { return analysis::StopRequested() != 0; },
        [&](report::FileOutput&& output) {
            WriteError(report::RemoveUnrecordedCopy(output.copy, options.stderrTerminal));
        });
    if (createsDir) {
        report::RemoveEmptyFolders(*mode.copyDir);
    }
    if (analysis::StopRequested() == 0) {
        progress.Clear();
        noteEmpty(emptyCarried);
        noteEmpty(source.TakeEmptyFolders());
        if (!list.Error().empty()) {
            WriteError(
                report::OutputLine("korvane-report: " + list.Error(), options.stderrTerminal));
            status = report::kExitSomeFailed;
        }
    }
    progress.Clear();
    if (analysis::StopRequested() != 0) {
        out.CutBack(wholeEnd); // no file's records part way
    }
    if (analysis::StopRequested() == 0 && !out.Close()) {
        analysis::RequestStop(report::kExitSomeFailed);
    }
    // A stopped run leaves its output and log for a resumed one: both are made durable, the
    // records before the log that names them (as Close does when the run ends).
    if (analysis::StopRequested() != 0) {
        out.Sync();
        run.log.Sync();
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
    if (loggedFailed) {
        status = report::kExitSomeFailed;
    }
    damaged = damaged || loggedDamaged;
    return status == report::kExitAllRead && damaged ? report::kExitDamaged : status;
}

} // namespace

int main(int argc, char* argv[]) {
    HoldClosedStandardDescriptors();
    HandleSignals();
    const auto app = cli::MakeReportApplication(argc, argv);
    QCoreApplication::setApplicationName("korvane-report");
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));

    auto parsed = report::ParseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    // Not an exit status, so the options: get_if, which cannot throw out of main.
    report::Options& options = *std::get_if<report::Options>(&parsed);
    switch (options.mode) {
    case report::Mode::Plot:
        return RunPlotMode(options);
    case report::Mode::ContactSheet:
    case report::Mode::Thumbnails:
        return RunPicturesMode(options);
    case report::Mode::Summary:
        return report::RunSummary(options);
    case report::Mode::Analysis:
    case report::Mode::Header:
    case report::Mode::Save:
    case report::Mode::Check:
    case report::Mode::Repair:
    case report::Mode::Remux:
    case report::Mode::Frames:
    case report::Mode::Gops:
    case report::Mode::Playback:
        break;
    }
    return RunFileMode(std::move(options));
}
