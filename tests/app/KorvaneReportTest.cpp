#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/HeaderReport.h"
#include "tests/support/RmBuilder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using rmtest::RmBuilder;

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the tool in dir with the arguments given (already quoted where needed).
ToolRun RunTool(const rmtest::TempDir& dir, const std::string& arguments,
                const std::string& locale = "C.UTF-8") {
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command =
        "cd " + Quoted(dir.Path().string()) + " && env -u LANG LC_ALL=" + locale + " " +
        Quoted(KORVANE_REPORT_EXE) + " " + arguments + " 2>" + Quoted(errPath);
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int wait = ::pclose(pipe);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.err = rmtest::ReadFileBytes(errPath);
    return run;
}

std::string ExpectedReport(const rmtest::TempDir& dir, const std::string& name,
                           const std::string& shownPath, const std::string& separator = ".") {
    realmedia::FileReader file((dir / name).string(), 4096);
    realmedia::ByteCursor cursor(file);
    realmedia::ReportSettings settings;
    settings.decimalSeparator = separator;
    return realmedia::BuildHeaderReport(realmedia::ReadHeaderChunks(cursor), shownPath, settings);
}

RmBuilder VideoFile() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.cont->title = "Demo";
    b.streams[1].typeSpecific = rmtest::VideoBlock(1280, 720, 12, 128);
    return b;
}

int LineCount(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += (c == '\n') ? 1 : 0;
    }
    return lines;
}

TEST(KorvaneReport, HeaderIsTheReportByteForByteWithThePathAsGiven) {
    rmtest::TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    VideoFile().WriteTo(dir / "sub" / "demo.rm");
    struct Case {
        const char* name;
        std::string argument; // as typed
        std::string shown;    // the path line
    } const cases[] = {
        {"relative", "sub/demo.rm", "sub/demo.rm"},
        {"relative with dots", "./sub/../sub/demo.rm", "./sub/../sub/demo.rm"},
        {"absolute", (dir / "sub" / "demo.rm").string(), (dir / "sub" / "demo.rm").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool(dir, "--header " + Quoted(c.argument));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::string expected = ExpectedReport(dir, "sub/demo.rm", c.shown);
        EXPECT_EQ(run.out, expected);
        EXPECT_NE(run.out.find("\r\n" + c.shown + "\r\n"), std::string::npos);
        EXPECT_EQ(run.out.find("\n\n"), std::string::npos) << "a line without CR";
    }
}

TEST(KorvaneReport, FrameRateFollowsTheRegionalDecimalSeparator) {
    rmtest::TempDir dir;
    VideoFile().WriteTo(dir / "demo.rm");
    const ToolRun run = RunTool(dir, "--header demo.rm", "de_DE.UTF-8");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ExpectedReport(dir, "demo.rm", "demo.rm", ","));
    EXPECT_NE(run.out.find("\r\nFrame rate : 12,5 fps\r\n"), std::string::npos);
}

TEST(KorvaneReport, ErrorsPrintNothingAndOneLineNamingTheFile) {
    rmtest::TempDir dir;
    RmBuilder negative = VideoFile();
    negative.cont->titleLen = -1;
    negative.WriteTo(dir / "negative.rm");
    RmBuilder wide = VideoFile();
    wide.streams[1].typeSpecific = rmtest::VideoBlock(40000, 720, 25, 0);
    wide.WriteTo(dir / "wide.rm");
    RmBuilder offset = VideoFile();
    offset.prop.dataOffset = 2147483640;
    offset.WriteTo(dir / "offset.rm");
    struct Case {
        const char* file;
        const char* kind;
    } const cases[] = {
        {"missing.rm", "File error"},
        {"negative.rm", "Invalid argument"},
        {"wide.rm", "Overflow"},
        {"offset.rm", "Overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = RunTool(dir, std::string("--header ") + c.file);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.kind), std::string::npos) << run.err;
    }
}

TEST(KorvaneReport, OneFailingFileDoesNotStopTheOthers) {
    rmtest::TempDir dir;
    VideoFile().WriteTo(dir / "a.rm");
    RmBuilder other;
    other.cont->title = "Other";
    other.WriteTo(dir / "b.rm");
    const ToolRun run = RunTool(dir, "--header a.rm missing.rm b.rm");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, ExpectedReport(dir, "a.rm", "a.rm") + ExpectedReport(dir, "b.rm", "b.rm"));
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("missing.rm"), std::string::npos) << run.err;
}

TEST(KorvaneReport, HelpAndVersionExitZero) {
    rmtest::TempDir dir;
    const ToolRun help = RunTool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--header"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("FILE"), std::string::npos) << help.out;
    const ToolRun version = RunTool(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "korvane-report 1.1\n");
}

TEST(KorvaneReport, NoFileOrAnUnknownOptionIsAUsageError) {
    rmtest::TempDir dir;
    for (const char* arguments : {"--header", "--no-such-option x.rm"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(dir, arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

} // namespace
