// SPDX-License-Identifier: GPL-3.0-or-later
// The ways a run can go wrong, each with what the user must be told: output that cannot be
// written, saves that would overwrite each other, bad settings, names that are no UTF-8, files
// whose packets end early, a locale that must not change the JSON, a name that must not break
// the SVG, the windows' program without a display, and interrupted runs.
#include "realmedia/Version.h"
#include "rmwriter/RmWriter.h"
#include "tests/app/ToolRun.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace apptest;
namespace fs = std::filesystem;

const std::string kLatin1 = "caf\xe9.rm";       // "café" in Latin-1
const std::string kGbk = "\xd6\xd0\xce\xc4.rm"; // two Chinese characters in GBK

QJsonObject FirstJsonLine(const std::string& out) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(0, out.find('\n'))))
        .object();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Case {
    const char* name;
    std::string program; // korvane-report unless set
    std::string arguments;
    int status;
    std::vector<std::string> errHas; // each must be in standard error; empty: it must be empty
    std::function<void(const rmwriter::TempDir&, const ToolRun&)> more;
};

TEST(FailureCases, EveryFailureIsToldAndChangesTheExitStatus) {
    rmwriter::TempDir dir;
    const RmBuilder clip = PacketFile(2080);
    clip.WriteTo(dir / "clip.rm");
    clip.WriteTo(dir / "clip.rmvb");
    clip.WriteTo(dir / kLatin1);
    clip.WriteTo(dir / kGbk);
    fs::create_directory(dir / "empty");
    fs::create_directory(dir / "names");
    clip.WriteTo(dir / "names" / kLatin1);
    // Cut inside its packets: the walk ends before the announced 106.
    const fs::path cut = clip.WriteTo(dir / "cut.rm");
    fs::resize_file(cut, fs::file_size(cut) - 30000);
    // Cut inside its header, after the properties: nothing to scan, and no packet there.
    const std::string head = rmwriter::ReadFileBytes(cut).substr(0, 100);
    rmwriter::WriteFileBytes(dir / "head.rm", head);

    // Audio alone: the analysis measures stream 0, which is no video; a multi-rate video stream
    // is the video stream; a header whose streams do not include 0 cannot name it.
    RmBuilder audio = clip;
    audio.streams.pop_back();
    std::erase_if(audio.packets, [](const rmwriter::Packet& p) { return p.stream == 1; });
    audio.WriteTo(dir / "audio.rm");
    RmBuilder multi = clip;
    multi.streams[1].mimeType = "Video/X-PN-MultiRate-RealVideo";
    multi.WriteTo(dir / "multi.rm");
    audio.streams[0].streamNumber = 5;
    audio.WriteTo(dir / "five.rm");
    const std::string noVideo =
        "audio.rm: no video stream: the analysis measures stream 0, audio/x-pn-realaudio\n";
    const auto analysedStream = [](int stream, const char* mime) {
        return [stream, mime](const rmwriter::TempDir&, const ToolRun& run) {
            const QJsonObject analysis = FirstJsonLine(run.out)["analysis"].toObject();
            EXPECT_EQ(analysis["stream"].toInt(), stream);
            EXPECT_EQ(analysis["stream_mime"].toString(), mime);
        };
    };
    const auto oneLine = [](const rmwriter::TempDir&, const ToolRun& run) {
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
    };

    const std::string full = "No space left on device";
    const std::string noOutput = "korvane-report: cannot write the output: " + full + "\n";
    const auto nothingOut = [](const rmwriter::TempDir&, const ToolRun& run) {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
    };
    const auto savedBy = [](const std::string& first) {
        return [first](const rmwriter::TempDir& d, const ToolRun& run) {
            EXPECT_EQ(run.out, "clip.Analyse.txt\n");
            EXPECT_TRUE(
                Has(rmwriter::ReadFileBytes(d / "clip.Analyse.txt"), "\r\n" + first + "\r\n"))
                << "the first in order wrote it";
            fs::remove(d / "clip.Analyse.txt");
        };
    };
    // A German locale, whose decimal separator is a comma, built into the folder so that it
    // need not be installed.
    const fs::path locales = dir / "locales";
    fs::create_directory(locales);
    ASSERT_EQ(std::system(("localedef -i de_DE -f UTF-8 " + Quoted(locales / "de_DE.UTF-8") +
                           " >/dev/null 2>&1")
                              .c_str()),
              0)
        << "localedef cannot build de_DE.UTF-8 (Debian: the locales package)";
    const std::string german = "de_DE.UTF-8 LOCPATH=" + Quoted(locales.string());
    // Seven windows of rising bitrate: the range lines have shares of sevenths, 42.86 %.
    RmBuilder rising = VideoFile();
    for (std::int32_t t = 0; t <= 8000; t += 40) {
        rising.packets.push_back({1, t, 500 + t / 1000 * 100, std::nullopt, 0, std::nullopt});
    }
    rising.WriteTo(dir / "rising.rm");
    const std::string jsonOfAll = "--format json rising.rm " + Quoted(KORVANE_SAMPLES_DIR);
    clip.WriteTo(dir / "a&b<c>.rm");
    const std::string latin1Base64 = QByteArray::fromStdString(kLatin1).toBase64().toStdString();
    const std::vector<Case> cases = {
        // Standard output that cannot be written, in every mode.
        {"full text", "", "clip.rm >/dev/full", 1, {noOutput}, nullptr},
        {"full header", "", "--header clip.rm >/dev/full", 1, {noOutput}, nullptr},
        {"full json", "", "--format json clip.rm >/dev/full", 1, {noOutput}, nullptr},
        {"full csv", "", "--format csv clip.rm >/dev/full", 1, {noOutput}, nullptr},
        {"full check", "", "--check clip.rm >/dev/full", 1, {noOutput}, nullptr},
        {"full save list", "", "--save clip.rm >/dev/full", 1, {noOutput}, nullptr},
        {"full help", "", "--help >/dev/full", 1, {noOutput}, nullptr},
        // A closed standard output: its number goes to no file that the run opens.
        {"closed output",
         "",
         "--save clip.rm >&-",
         1,
         {"korvane-report: cannot write the output: Bad file descriptor"},
         [](const rmwriter::TempDir& d, const ToolRun&) { fs::remove(d / "clip.Analyse.txt"); }},
        // Two analysis files of one name: the first in order writes, the later one fails,
        // naming it; with any number of jobs.
        {"colliding saves",
         "",
         "--save --jobs 1 clip.rm clip.rmvb",
         1,
         {"clip.rmvb: File error: not saved: \"clip.Analyse.txt\" is the analysis file of "
          "\"clip.rm\", which comes first"},
         savedBy("clip.rm")},
        {"colliding saves, jobs",
         "",
         "--save --jobs 2 clip.rmvb clip.rm",
         1,
         {"korvane-report: clip.rm: ", "\"clip.rmvb\", which comes first"},
         savedBy("clip.rmvb")},
        {"colliding saves, other path",
         "",
         "--save --jobs 4 clip.rm ./clip.rmvb",
         1,
         {"korvane-report: ./clip.rmvb: "},
         savedBy("clip.rm")},
        {"colliding with a missing file",
         "",
         "--save missing.rm clip.rmvb",
         1,
         {"korvane-report: missing.rm: File error"},
         savedBy("clip.rmvb")},
        // Bad settings: one usage error before any file is read.
        {"window text", "", "--window abc clip.rm clip.rm", 2, {"--window", "\"abc\""}, nothingOut},
        {"window 0", "", "--window 0 clip.rm clip.rm", 2, {"from 1 to 32"}, nothingOut},
        {"window 33", "", "--window 33 clip.rm", 2, {"from 1 to 32"}, nothingOut},
        {"window fraction", "", "--window 1.5 clip.rm", 2, {"--window"}, nothingOut},
        {"ranges 1", "", "--ranges 1 clip.rm clip.rm", 2, {"from 2 to 32767"}, nothingOut},
        {"ranges negative", "", "--ranges -5 clip.rm", 2, {"\"-5\""}, nothingOut},
        {"ranges too many", "", "--ranges 32768 clip.rm", 2, {"--ranges"}, nothingOut},
        {"empty window", "", "--window '' clip.rm", 2, {"--window needs a value"}, nothingOut},
        {"empty plot", "", "--plot '' clip.rm", 2, {"--plot needs a value"}, nothingOut},
        {"empty format", "", "--format= clip.rm", 2, {"--format needs a value"}, nothingOut},
        {"empty name", "", "''", 2, {"empty FILE"}, nothingOut},
        {"header and save", "", "--header --save clip.rm", 2, {"--save", "--header"}, nothingOut},
        // Names that are no UTF-8 are opened as they are and written as they are; JSON adds
        // their bytes.
        {"latin-1 name, text",
         "",
         "--header " + Quoted(kLatin1),
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             EXPECT_TRUE(Has(run.out, "\r\n" + kLatin1 + "\r\n")) << "the path line, as bytes";
         }},
        {"gbk name, csv",
         "",
         "--format csv " + Quoted(kGbk),
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             EXPECT_TRUE(Has(run.out, "\n" + kGbk + ",1,1000,")) << run.out;
         }},
        {"latin-1 name, json",
         "",
         "--format json " + Quoted(kLatin1),
         0,
         {},
         [latin1Base64](const rmwriter::TempDir&, const ToolRun& run) {
             const QJsonObject line = FirstJsonLine(run.out);
             EXPECT_EQ(line["file"].toString(), QStringLiteral("caf\uFFFD.rm"));
             EXPECT_EQ(line["file_bytes"].toString().toStdString(), latin1Base64);
             EXPECT_FALSE(line.contains("error"));
         }},
        {"latin-1 name in a folder, json",
         "",
         "--format json names",
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             EXPECT_EQ(FirstJsonLine(run.out)["file_bytes"].toString().toStdString(),
                       QByteArray::fromStdString("names/" + kLatin1).toBase64().toStdString());
         }},
        {"utf-8 name, json",
         "",
         "--format json clip.rm",
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             EXPECT_FALSE(FirstJsonLine(run.out).contains("file_bytes"));
         }},
        // A walk that ends early is told, and is no failure.
        {"cut file, text",
         "",
         "cut.rm",
         0,
         {"cut.rm: the analysis stops at byte ",
          ", where the file is cut: ", " packets are sound (106 announced); --check tells more\n"},
         nullptr},
        {"cut file, csv", "", "--format csv cut.rm", 0, {"(106 announced)"}, nullptr},
        {"cut file, json",
         "",
         "--format json cut.rm",
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             const QJsonObject analysis = FirstJsonLine(run.out)["analysis"].toObject();
             EXPECT_LT(analysis["packets_read"].toInt(), 106);
             EXPECT_EQ(analysis["packets_declared"].toInt(), 106);
             EXPECT_EQ(analysis["stream"].toInt(), 1);
             EXPECT_EQ(analysis["stream_mime"].toString(), "video/x-pn-realvideo");
             EXPECT_EQ(analysis["stopped"]["reason"].toString(), "cut");
         }},
        {"cut before its data, text",
         "",
         "head.rm",
         0,
         {"head.rm: the packets end at byte 100 after 0 of 106 announced; --check tells more\n"},
         nullptr},
        {"whole file, no line", "", "clip.rm", 0, {}, nullptr},
        // A stream that is not video is named once, in the formats without a member for it.
        {"no video, text", "", "audio.rm", 0, {noVideo}, oneLine},
        {"no video, saved", "", "--save audio.rm", 0, {noVideo}, oneLine},
        {"no video, csv", "", "--format csv audio.rm", 0, {noVideo}, oneLine},
        {"no video, json",
         "",
         "--format json audio.rm",
         0,
         {},
         analysedStream(0, "audio/x-pn-realaudio")},
        {"no video, header only", "", "--header audio.rm", 0, {}, nullptr},
        {"no video, no stream 0 described",
         "",
         "five.rm",
         0,
         {"five.rm: no video stream: the analysis measures stream 0, which the header does not "
          "describe\n"},
         oneLine},
        {"multi-rate video, text", "", "multi.rm", 0, {}, nullptr},
        {"multi-rate video, json",
         "",
         "--format json multi.rm",
         0,
         {},
         analysedStream(1, "Video/X-PN-MultiRate-RealVideo")},
        // No number of the JSON follows the locale; the text's fractions do.
        {"the locale",
         "",
         jsonOfAll,
         0,
         {},
         [german, jsonOfAll](const rmwriter::TempDir& d, const ToolRun& run) {
             EXPECT_TRUE(Has(run.out, "\"percent\":42.86")) << run.out.substr(0, 1000);
             for (const char* more : {"", " --ranges 3 --window 2"}) {
                 const ToolRun c = RunTool(d, jsonOfAll + more);
                 const ToolRun de = RunTool(d, jsonOfAll + more, german);
                 EXPECT_EQ(de.status, c.status) << de.err;
                 EXPECT_EQ(de.out, c.out) << more;
             }
             EXPECT_TRUE(Has(RunTool(d, "rising.rm", german).out, ":\t42,86 %"))
                 << "the locale was in force";
         }},
        // Texts from a file's name are escaped in the SVG plot.
        {"the svg name",
         "",
         "--plot plot.svg 'a&b<c>.rm'",
         0,
         {},
         [](const rmwriter::TempDir& d, const ToolRun&) {
             EXPECT_EQ(std::system(("xmllint --noout " + Quoted(d / "plot.svg")).c_str()), 0);
             EXPECT_TRUE(
                 Has(rmwriter::ReadFileBytes(d / "plot.svg"), "<title>a&amp;b&lt;c&gt;.rm"));
         }},
        {"empty folder",
         "",
         "empty clip.rm",
         0,
         {"korvane-report: empty: no RealMedia file found"},
         nullptr},
#ifdef KORVANE_EXE
        // The windows' program answers --help and --version without a display.
        {"korvane help",
         KORVANE_EXE,
         "--help",
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) { EXPECT_TRUE(Has(run.out, "FILE")); }},
        {"korvane version",
         KORVANE_EXE,
         "--version",
         0,
         {},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             EXPECT_EQ(run.out, "korvane " KORVANE_VERSION "\n");
         }},
        {"korvane unknown option",
         KORVANE_EXE,
         "--no-such-option",
         2,
         {"no-such-option"},
         nothingOut},
        {"korvane two files", KORVANE_EXE, "a.rm b.rm", 2, {"more than one FILE"}, nothingOut},
        // Without a display (none set, or one that cannot be opened) the windows' program says so
        // in one line instead of Qt's abort.
        {"korvane without a display",
         KORVANE_EXE,
         "clip.rm",
         1,
         {"need a display"},
         [](const rmwriter::TempDir&, const ToolRun& run) {
             EXPECT_EQ(run.err, "korvane: the windows need a display (DISPLAY or WAYLAND_DISPLAY), "
                                "and none could be opened; korvane-report reads files without "
                                "one\n");
             EXPECT_EQ(run.out, "");
         }},
        {"korvane with a display that cannot be opened",
         "env",
         "DISPLAY=:9999 " KORVANE_EXE " clip.rm",
         1,
         {"need a display"},
         [](const rmwriter::TempDir&, const ToolRun& run) { EXPECT_EQ(LineCount(run.err), 1); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run =
            c.program.empty() ? RunTool(dir, c.arguments) : RunProgram(dir, c.program, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.errHas.empty()) {
            EXPECT_EQ(run.err, "");
        }
        for (const std::string& part : c.errHas) {
            EXPECT_TRUE(Has(run.err, part)) << run.err;
        }
        if (c.more) {
            c.more(dir, run);
        }
    }
}

TEST(FailureCases, AReaderThatGoesAwayEndsTheRunQuietly) {
    rmwriter::TempDir dir;
    VideoFile().WriteTo(dir / "clip.rm");
    std::string many;
    for (int i = 0; i < 400; ++i) {
        many += " clip.rm"; // far more than a pipe holds
    }
    const ToolRun run =
        RunProgram(dir, "sh",
                   "-c " + Quoted("\"$0\" --header" + many + " 2>err.txt; echo $? >status.txt") +
                       " " + Quoted(KORVANE_REPORT_EXE) + " | head -c 100 >/dev/null");
    EXPECT_EQ(rmwriter::ReadFileBytes(dir / "status.txt"), "141\n");
    EXPECT_EQ(rmwriter::ReadFileBytes(dir / "err.txt"), "");
}

// Starts korvane-report, waits for its first output, sends the signal and reads the rest.
ToolRun Interrupt(const rmwriter::TempDir& dir, const std::vector<std::string>& arguments,
                  int signal) {
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv{const_cast<char*>(KORVANE_REPORT_EXE)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, KORVANE_REPORT_EXE, &actions, nullptr, argv.data(), environ);
    fs::current_path(before);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    ToolRun run;
    EXPECT_EQ(spawned, 0);
    char buffer[4096];
    ssize_t got = 0;
    bool sent = false;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        run.out.append(buffer, static_cast<std::size_t>(got));
        if (!sent) {
            ::kill(pid, signal);
            sent = true;
        }
    }
    ::close(pipeEnds[0]);
    int wait = 0;
    ::waitpid(pid, &wait, 0);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return run;
}

// A list of names on standard input whose writer has gone quiet: a stop ends the run all the
// same, within a second, with the records of the files read so far.
TEST(FailureCases, AStopEndsARunWaitingForItsListOfNames) {
    rmwriter::TempDir dir;
    PacketFile(2000).WriteTo(dir / "a.rm");
    PacketFile(2000).WriteTo(dir / "b.rm");
    int names[2];
    int records[2];
    ASSERT_EQ(::pipe(names), 0);
    ASSERT_EQ(::pipe(records), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, names[0], 0);
    posix_spawn_file_actions_adddup2(&actions, records[1], 1);
    posix_spawn_file_actions_addclose(&actions, names[1]);
    posix_spawn_file_actions_addclose(&actions, records[0]);
    const std::string listed = (dir / "a.rm").string() + "\n" + (dir / "b.rm").string() + "\n";
    std::vector<char*> argv{const_cast<char*>(KORVANE_REPORT_EXE),
                            const_cast<char*>("--format=json"), const_cast<char*>("--jobs=2"),
                            const_cast<char*>("--files-from=-"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, KORVANE_REPORT_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(names[0]);
    ::close(records[1]);
    ASSERT_EQ(::write(names[1], listed.data(), listed.size()), static_cast<ssize_t>(listed.size()));
    // The first record comes; then the run waits for more names, which never come.
    std::string out;
    char buffer[4096];
    while (out.find('\n') == std::string::npos) {
        const ssize_t got = ::read(records[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int tick = 0; tick < 50 && !ended; ++tick) { // 5 s at most
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            ::usleep(100000);
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(names[1]);
    for (ssize_t got; (got = ::read(records[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(records[0]);
    ASSERT_TRUE(ended) << "the stopped run still waited for its list";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143);
    EXPECT_EQ(out.back(), '\n') << "a whole line at the end";
}

TEST(FailureCases, AnInterruptedRunEndsOnAWholeLineWithoutTemporaryFiles) {
    struct SignalCase {
        int signal;
        int status;
        const char* mode;
    } const cases[] = {
        {SIGINT, 130, "--save"},
        {SIGTERM, 143, "--save"},
        {SIGINT, 130, "--format=csv"},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.signal));
        rmwriter::TempDir dir;
        const fs::path first = PacketFile(120000).WriteTo(dir / "f0.rm");
        std::vector<std::string> arguments{"--jobs", "8", c.mode};
        for (int i = 0; i < 1000; ++i) { // links: many files, written once
            const std::string name = "f" + std::to_string(i) + ".rm";
            if (i > 0) {
                fs::create_hard_link(first, dir / name);
            }
            arguments.push_back(name);
        }
        const ToolRun run = Interrupt(dir, arguments, c.signal);
        EXPECT_EQ(run.status, c.status);
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n') << "a whole line at the end";
        EXPECT_LT(LineCount(run.out), 1000) << "stopped before the end";
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
            EXPECT_FALSE(Has(entry.path().filename().string(), ".tmp")) << entry.path();
        }
    }
}

// SIGTERM while eight jobs repair: a copy that was committed but whose record the stopped run
// no longer writes is removed, so that every copy in DIR is named in the output, and no
// temporary file stays.
TEST(FailureCases, AnInterruptedRepairLeavesNoCopyWithoutItsRecord) {
    rmwriter::TempDir dir;
    RmBuilder cut = PacketFile(20000);
    cut.truncateAt = cut.PacketOffsets()[cut.packets.size() / 2];
    const fs::path first = cut.WriteTo(dir / "f0.rm");
    std::vector<std::string> arguments{"--jobs", "8", "--repair", "out"};
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i) + ".rm";
        if (i > 0) {
            fs::create_hard_link(first, dir / name);
        }
        arguments.push_back(name);
    }
    const ToolRun run = Interrupt(dir, arguments, SIGTERM);
    EXPECT_EQ(run.status, 143);
    EXPECT_LT(LineCount(run.out), 400) << "stopped before the end";
    ASSERT_TRUE(fs::exists(dir / "out")) << "the first record names a copy";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(Has(name, ".tmp")) << name;
        EXPECT_TRUE(Has(run.out, "repaired -> out/" + name + ":")) << name << " has no record";
    }
}

} // namespace
