// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Output.h"
#include "tests/app/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace apptest;

TEST(TerminalSafe, EscapesControlsAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
        bool utf8;
    } const cases[] = {
        {"plain", "clip.rm", "clip.rm", true},
        {"title sequence", "a\x1b]0;owned\x07.rm", "a\\x1b]0;owned\\x07.rm", true},
        {"fake line", "a\r\nkorvane-report: ok", "a\\x0d\\x0akorvane-report: ok", true},
        {"DEL and NUL", std::string("a\x7f\0b", 4), "a\\x7f\\x00b", true},
        {"C1 control in UTF-8",
         "a\xc2\x9b"
         "31m",
         "a\\xc2\\x9b31m", true},
        {"UTF-8 letters stay", "caf\xc3\xa9 \xe4\xb8\xad.rm", "caf\xc3\xa9 \xe4\xb8\xad.rm", true},
        {"Latin-1 stays", "caf\xe9.rm", "caf\xe9.rm", false},
        {"GBK stays, second byte in the C1 range", "\xb0\x80.rm", "\xb0\x80.rm", false},
        {"overlong", "\xc0\xaf", "\xc0\xaf", false},
        {"surrogate", "\xed\xa0\x80", "\xed\xa0\x80", false},
        {"cut sequence", "\xe4\xb8", "\xe4\xb8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report::TerminalSafe(c.text), c.shown);
        EXPECT_EQ(report::IsValidUtf8(c.text), c.utf8);
    }
}

// A name that holds a control character is quoted for a shell wherever a line names it, on a
// terminal or not; on a terminal (a pseudo-terminal that script(1) gives) the CSV rows escape its
// control bytes too, written to a file or a pipe they keep the name's bytes in the CSV quoting.
TEST(TerminalSafe, NamesWithControlsAreQuotedOnATerminalAndOff) {
    rmwriter::TempDir dir;
    const std::string evil = "a\x1b]0;owned\x07.rm";
    const std::string shown = "'a'$'\\033'']0;owned'$'\\a''.rm'";
    const std::string gone = "'gone'$'\\033''[2J.rm'";
    PacketFile(2080).WriteTo(dir / evil); // windows, so that the CSV has rows
    const std::string arguments = "--check " + Quoted(evil) + " " + Quoted("gone\x1b[2J.rm");
    const std::string exe = Quoted(KORVANE_REPORT_EXE) + " ";
    const std::string commands = exe + arguments + "; " + exe + "--save " + Quoted(evil) + "; " +
                                 exe + "--plot p.png " + Quoted("gone\x1b[2J.rm") + "; " + exe +
                                 "--format csv " + Quoted(evil);
    const ToolRun terminal = RunProgram(dir, "script", "-qc " + Quoted(commands) + " /dev/null");
    EXPECT_NE(terminal.out.find(shown + ": "), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("'a'$'\\033'']0;owned'$'\\a''.Analyse.txt'"), std::string::npos)
        << terminal.out;
    EXPECT_NE(terminal.out.find("korvane-report: " + gone + ": "), std::string::npos)
        << terminal.out;
    EXPECT_NE(terminal.out.find("\na\\x1b]0;owned\\x07.rm,1,"), std::string::npos) << terminal.out;
    // The progress line's own sequences (ESC [K) are the only ones left.
    EXPECT_EQ(terminal.out.find("\x1b]"), std::string::npos) << terminal.out;
    EXPECT_EQ(terminal.out.find("\x1b[2J"), std::string::npos) << terminal.out;

    const ToolRun piped = RunTool(dir, arguments);
    EXPECT_EQ(piped.out.rfind(shown + ": ", 0), 0U) << piped.out;
    EXPECT_NE(piped.err.find("korvane-report: " + gone + ": File error: cannot open " + gone),
              std::string::npos)
        << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
    const ToolRun csv = RunTool(dir, "--format csv " + Quoted(evil));
    EXPECT_NE(csv.out.find("\n" + evil + ",1,"), std::string::npos) << csv.out;
}

// A file named "evil.rm: ok", a line feed and "z" fakes no verdict, no record title and no
// header line: every text mode and the error lines show it quoted, as one line.
TEST(TerminalSafe, ALineFeedInANameFakesNoLine) {
    rmwriter::TempDir dir;
    const std::string evil = "evil.rm: ok\nz";
    const std::string shown = "'evil.rm: ok'$'\\n''z'";
    PacketFile(2080).WriteTo(dir / evil);
    for (const char* arguments :
         {"--check", "--frames", "--gops", "--header", "", "--repair fixed", "--playback"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(dir, std::string(arguments) + " " + Quoted(evil));
        EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\nz"), std::string::npos) << run.out;
    }
    const ToolRun missing = RunTool(dir, "--check " + Quoted(evil + ".gone"));
    EXPECT_EQ(missing.err, "korvane-report: 'evil.rm: ok'$'\\n''z.gone': File error: cannot open "
                           "'evil.rm: ok'$'\\n''z.gone': No such file or directory\n");
}

// An output that is one of the inputs (itself, through a link, a RealMedia file in a folder to
// read, the name list) is a usage error before anything is opened: every file keeps its bytes.
TEST(RunOutputs, AnOutputThatIsAnInputIsAUsageErrorAndNothingIsWritten) {
    const rmwriter::TempDir dir;
    std::filesystem::create_directory(dir / "col");
    for (const char* name : {"a.rm", "b.rm", "a.png", "col/c.rm", "b.Analyse.txt"}) {
        PacketFile(400).WriteTo(dir / name);
    }
    std::filesystem::create_symlink("a.rm", dir / "link.rm");
    rmwriter::WriteFileBytes((dir / "list").string(), "a.rm\n");
    const std::string original = rmwriter::ReadFileBytes((dir / "a.rm").string());
    for (const char* arguments :
         {"--output a.rm a.rm", "--joblog a.rm --output o b.rm a.rm", "--plot a.png a.png",
          "--plot link.rm a.rm", "--output ./a.rm b.rm a.rm", "--frames --output col/c.rm col",
          "--output list --files-from list", "--save b.rm b.Analyse.txt"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(dir, arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("nothing is written"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        for (const char* name : {"a.rm", "a.png", "col/c.rm", "b.Analyse.txt"}) {
            EXPECT_TRUE(rmwriter::ReadFileBytes((dir / name).string()) == original) << name;
        }
        EXPECT_EQ(rmwriter::ReadFileBytes((dir / "list").string()), "a.rm\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "o"));
    }
    // Beside the inputs, or a file of another kind in a folder to read, is no input.
    for (const char* arguments : {"--output out a.rm", "--output col/out.jsonl col"}) {
        SCOPED_TRACE(arguments);
        rmwriter::WriteFileBytes((dir / "col/out.jsonl").string(), "old\n");
        EXPECT_EQ(RunTool(dir, arguments).status, 0);
    }
}

} // namespace
