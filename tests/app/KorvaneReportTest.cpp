// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ReadHeader.h"
#include "realmedia/Version.h"
#include "rmwriter/RmWriter.h"
#include "tests/app/ToolRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace apptest;
using rmwriter::RmBuilder;

// Builds the expected text by calling the library in this process, so the tests check that the
// tool passes the report on unchanged, not that the report itself is right. The file is opened
// through dir, while shownPath goes into the path line as given; the two differ because the tool
// runs inside dir and sees relative names.
std::string ExpectedReport(const rmwriter::TempDir& dir, const std::string& name,
                           const std::string& shownPath, const std::string& separator = ".") {
    realmedia::ReportSettings settings;
    settings.decimalSeparator = separator;
    settings.pathLine = shownPath;
    realmedia::ScanParams params;
    std::string report;
    realmedia::ReadHeader(realmedia::Input::Open((dir / name).string()), 0, report, params,
                          settings);
    return report;
}

TEST(KorvaneReport, HeaderIsTheReportByteForByteWithThePathAsGiven) {
    rmwriter::TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    VideoFile().WriteTo(dir / "sub" / "demo.rm");
    struct Case {
        const char* name;
        // The argument and the path line are equal in each case. The dotted path is the telling
        // one: it must be printed as typed, neither shortened nor made absolute.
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
        // Lines end in CR LF, so even an empty line gives "\r\n\r\n", which has no two line feeds
        // in a row. Finding two would mean that an empty line ended in a bare line feed.
        EXPECT_EQ(run.out.find("\n\n"), std::string::npos) << "a line without CR";
    }
}

TEST(KorvaneReport, FrameRateFollowsTheRegionalDecimalSeparator) {
    rmwriter::TempDir dir;
    VideoFile().WriteTo(dir / "demo.rm");
    const ToolRun run = RunTool(dir, "--header demo.rm", "de_DE.UTF-8");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ExpectedReport(dir, "demo.rm", "demo.rm", ","));
    // Checks the literal text as well, because the comparison above takes its separator from the
    // same library code and would not notice if both sides ignored it.
    EXPECT_NE(run.out.find("\r\nFrame rate : 12,5 fps\r\n"), std::string::npos);
}

TEST(KorvaneReport, ErrorsPrintNothingAndOneLineNamingTheFile) {
    rmwriter::TempDir dir;
    RmBuilder negative = VideoFile();
    negative.cont->titleLen = -1;
    negative.WriteTo(dir / "negative.rm");
    RmBuilder wide = VideoFile();
    wide.streams[1].typeSpecific = rmwriter::VideoBlock(40000, 720, 25, 0);
    wide.WriteTo(dir / "wide.rm");
    RmBuilder offset = VideoFile();
    // This is 7 below 2147483647, the largest signed 32-bit value, so adding more than 7 to the
    // offset passes that limit.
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
        // Nothing may be printed even when the failure comes after part of the header has been
        // read: a report is given whole or not at all.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.kind), std::string::npos) << run.err;
    }
}

TEST(KorvaneReport, OneFailingFileDoesNotStopTheOthers) {
    rmwriter::TempDir dir;
    VideoFile().WriteTo(dir / "a.rm");
    RmBuilder other;
    // A title of its own makes the two reports differ in content, not just in the path line.
    other.cont->title = "Other";
    other.WriteTo(dir / "b.rm");
    // The missing file stands between two good ones, so the run has to carry on after the failure
    // as well as keep what came before it.
    const ToolRun run = RunTool(dir, "--header a.rm missing.rm b.rm");
    EXPECT_EQ(run.status, 1);
    // The reports follow each other in the order of the arguments with nothing between them, and
    // the missing file leaves no gap.
    EXPECT_EQ(run.out, ExpectedReport(dir, "a.rm", "a.rm") + ExpectedReport(dir, "b.rm", "b.rm"));
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("missing.rm"), std::string::npos) << run.err;
}

TEST(KorvaneReport, AnalysisIsWhatSaveWritesBesideTheFile) {
    rmwriter::TempDir dir;
    PacketFile(2080).WriteTo(dir / "clip.rm");
    const ToolRun printed = RunTool(dir, "clip.rm");
    ASSERT_EQ(printed.status, 0) << printed.err;
    // Both windows work out at 8000 bits a packet: 27 x 8000 = 216000 and 25 x 8000 = 200000.
    // Together they are the 52 packets that fit into 2080 ms at 40 ms each, and (216000 + 200000)
    // / 2 gives the average of 208000 expected below.
    const std::string windows =
        "Window Size :  1 sec\r\n\r\n"
        "Time :  00:00:01.000\tBitrate :  216000  Bits/s\t Nbr packet :  27\r\n"
        "Time :  00:00:02.000\tBitrate :  200000  Bits/s\t Nbr packet :  25\r\n";
    // A search with rfind from position 0 can match only at the start, so this tests that the
    // output begins with the header report and two line ends.
    EXPECT_EQ(printed.out.rfind(ExpectedReport(dir, "clip.rm", "clip.rm") + "\r\n\r\n", 0), 0u);
    EXPECT_NE(printed.out.find("Min Bitrate :  200000 Bits/s\r\nMax Bitrate :  216000 Bits/s\r\n"
                               "Avg Bitrate :  208000 Bits/s\r\n"),
              std::string::npos);
    EXPECT_NE(printed.out.find("Bitrate between ( 200000 - 221180 ) :\t100 %\r\n"),
              std::string::npos);
    // The window lines must be the very end of the output, with nothing after them.
    EXPECT_EQ(printed.out.substr(printed.out.size() - windows.size()), windows);

    const ToolRun saved = RunTool(dir, "--save clip.rm");
    EXPECT_EQ(saved.status, 0) << saved.err;
    // With --save, standard output carries just the name of the file written, ended by a plain
    // line feed. The analysis goes into that file, byte for byte as it was printed above.
    EXPECT_EQ(saved.out, "clip.Analyse.txt\n");
    EXPECT_EQ(rmwriter::ReadFileBytes(dir / "clip.Analyse.txt"), printed.out);
}

TEST(KorvaneReport, RangesCentreOnTheWindowsWhenTheAnnouncedRateIsNotAboveThem) {
    // Windows of 216000 and 200000 bits/s, average 208000: ten ranges of 1600 from 200000.
    const std::string measured = "Bitrate between ( 200000 - 201600 ) :\t50 %\r\n";
    // The lowest window is 200000, and the first and last rows sit on either side of that limit:
    // an announced rate equal to it still gets the measured ranges, one bit more does not. The
    // measured step is (216000 - 200000) / 10 = 1600.
    struct Case {
        std::int32_t announced;
        std::string firstLine;
    } const cases[] = {
        {200000, measured},
        {150000, measured},
        {200001, "Bitrate between ( 200000 - 200000 ) :\t50 %\r\n"}, // above: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        rmwriter::TempDir dir;
        RmBuilder file = PacketFile(2080);
        file.streams[1].avgBitRate = c.announced;
        file.WriteTo(dir / "clip.rm");
        const ToolRun run = RunTool(dir, "clip.rm");
        ASSERT_EQ(run.status, 0) << run.err;
        // The average comes from the packets, so it stays the same whatever rate is announced.
        EXPECT_NE(run.out.find("Avg Bitrate :  208000 Bits/s\r\n"), std::string::npos);
        EXPECT_NE(run.out.find("PERCENT INFORMATIONS :\r\n\r\n\r\nRange Number :  10\r\n\r\n" +
                               c.firstLine),
                  std::string::npos)
            << run.out;
        // The tenth range ends on the highest window, 216000 - 1600 = 214400 up to 216000. That
        // window counts inside the range, which leaves 0 % for the line above it. The rate of
        // 200001 gives other ranges, so it is not tested here.
        if (c.firstLine == measured) {
            EXPECT_NE(run.out.find("Bitrate between ( 214400 - 216000 ) :\t50 %\r\n"
                                   "Bitrate upper ( 216000 ) :\t0 %\r\n"),
                      std::string::npos);
        }
    }
}

TEST(KorvaneReport, AnalysisSettings) {
    rmwriter::TempDir dir;
    PacketFile(4120).WriteTo(dir / "clip.rm");
    RmBuilder silent = PacketFile(2080);
    // Both announced rates are set to zero, and the second, the video stream's, is what makes the
    // tool skip the scan. The packets are still in the file.
    silent.streams[0].avgBitRate = 0;
    silent.streams[1].avgBitRate = 0;
    silent.WriteTo(dir / "silent.rm");

    const ToolRun twoSeconds = RunTool(dir, "--window 2 --ranges 4 clip.rm");
    EXPECT_EQ(twoSeconds.status, 0) << twoSeconds.err;
    EXPECT_NE(twoSeconds.out.find("Range Number :  4\r\n"), std::string::npos);
    // With windows of two seconds, the second one ends at four seconds, within the clip's 4120 ms.
    EXPECT_NE(twoSeconds.out.find("\r\nTime :  00:00:04.000\t"), std::string::npos);

    // No video bitrate: no scan, so the labels stay as empty as a fresh window's.
    const ToolRun skipped = RunTool(dir, "silent.rm");
    // A skipped scan is still a success: the label lines are printed with nothing where the
    // numbers would go, and no window lines follow.
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.out.find("Min Bitrate :   Bits/s\r\nMax Bitrate :   Bits/s\r\n"
                               "Avg Bitrate :   Bits/s\r\n"),
              std::string::npos);
    EXPECT_EQ(skipped.out.find("Time :  "), std::string::npos);

    // The settings are read as numbers: a leading zero, or a locale with another decimal
    // separator, gives the same analysis file.
    EXPECT_EQ(RunTool(dir, "--window 02 --ranges 004 clip.rm").out, twoSeconds.out);
    // The German run is checked by its range line and not as a whole, because the frame rate in a
    // header report follows the locale.
    const ToolRun german = RunTool(dir, "--window 2 --ranges 4 clip.rm", "de_DE.UTF-8");
    EXPECT_EQ(german.status, 0) << german.err;
    EXPECT_NE(german.out.find("Range Number :  4\r\n"), std::string::npos);
}

// The modes are one choice: any two of them, or a mode with a format it has no form in, is one
// usage error naming them, before any file is read.
TEST(KorvaneReport, ModesAreOneChoice) {
    rmwriter::TempDir dir;
    PacketFile(100).WriteTo(dir / "clip.rm");
    const char* const modes[] = {"--header",     "--save",       "--check",
                                 "--repair out", "--plot p.png", "--summarize"};
    for (const char* first : modes) {
        for (const char* second : modes) {
            // Both loops walk the same array, so equal pointers mean the same entry. Each pair is
            // tried in both orders, 6 x 5 = 30 runs.
            if (first == second) {
                continue;
            }
            const std::string arguments = std::string(first) + " " + second + " clip.rm";
            SCOPED_TRACE(arguments);
            const ToolRun run = RunTool(dir, arguments);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            // Cuts off the option's value, so "--repair out" becomes "--repair", the form the
            // message uses. When there is no space, find returns npos and substr keeps the whole
            // string.
            const std::string a = std::string(first).substr(0, std::string(first).find(' '));
            const std::string b = std::string(second).substr(0, std::string(second).find(' '));
            // The two names are looked for separately, so the message may give them in either
            // order.
            EXPECT_NE(run.err.find(a), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(b), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("do not go together"), std::string::npos) << run.err;
        }
    }
    struct Case {
        const char* arguments;
        const char* message; // empty: the run works
    } const formats[] = {
        {"--header --format csv", "--header has no CSV form"},
        {"--save --format json", "--save has no JSON form"},
        {"--save --format csv", "--save has no CSV form"},
        {"--check --format csv", "--check has no CSV form"},
        {"--repair out --format csv", "--repair has no CSV form"},
        {"--plot p.png --format json", "--plot has no JSON form"},
        {"--summarize --format csv", "--summarize has no CSV form"},
        {"--header --format json", ""},
        {"--check --format json", ""},
    };
    for (const Case& c : formats) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(dir, std::string(c.arguments) + " clip.rm");
        if (*c.message == '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The whole message is compared here, so one usage error must be reported and nothing
        // more.
        EXPECT_EQ(run.err, "korvane-report: " + std::string(c.message) + " (see --help)\n");
    }
    // Checked once after all the runs: neither the refused ones nor the two JSON runs that work
    // may have made the repair folder, the plot or the analysis file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "clip.Analyse.txt"));
}

TEST(KorvaneReport, HelpAndVersionExitZero) {
    rmwriter::TempDir dir;
    const ToolRun help = RunTool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--header"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("FILE"), std::string::npos) << help.out;
    const ToolRun version = RunTool(dir, "--version");
    EXPECT_EQ(version.status, 0);
    // The version is a string literal macro, joined to its neighbours by the compiler, so the tool
    // and this test must be built with the same value.
    EXPECT_EQ(version.out, "korvane-report " KORVANE_VERSION "\n");
}

TEST(KorvaneReport, NoFileOrAnUnknownOptionIsAUsageError) {
    rmwriter::TempDir dir;
    for (const char* arguments : {"--header", "--no-such-option x.rm"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = RunTool(dir, arguments);
        // Any status but zero passes, and the message may have any wording; what is fixed is that
        // the complaint goes to standard error and leaves standard output empty.
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

} // namespace
