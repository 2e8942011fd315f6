// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AnalysisFile.h"
#include "analysis/RangeDistribution.h"
#include "analysis/StopRequest.h"
#include "realmedia/Error.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

using analysis::AnalysisFileContent;
using analysis::AnalysisFileName;
using analysis::AnalysisSnapshot;
using analysis::SaveAnalysis;
using realmedia::ErrorKind;

namespace fs = std::filesystem;

// The table pins down what counts as the extension: the last dot of the last path component and
// what follows it. So a.b.c.rm loses only .rm, the dot of dir.d is left alone, and .rm, which is
// all extension, leaves an empty stem before .Analyse.txt.
TEST(AnalysisFileName, Names) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"clip.rmvb", "clip.Analyse.txt"},
        {"clip.rm", "clip.Analyse.txt"},
        {"/videos/clip.rm", "/videos/clip.Analyse.txt"},
        {"dir/clip", "dir/clip.Analyse.txt"},
        {"dir.d/clip", "dir.d/clip.Analyse.txt"},
        {"a.b.c.rm", "a.b.c.Analyse.txt"},
        {"clip", "clip.Analyse.txt"},
        {"clip.", "clip.Analyse.txt"},
        {".rm", ".Analyse.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AnalysisFileName(c.path), c.name);
    }
    // An empty path gives no name to derive from and has to throw. ADD_FAILURE is reached only
    // when the call returns.
    try {
        AnalysisFileName("");
        ADD_FAILURE() << "no error";
    } catch (const realmedia::Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidArgument);
    }
}

// The golden file holds the exact text made from these values, so a change here needs the same
// change there. The byte \xa9 on its own is not valid UTF-8, so the comparison also shows that the
// report's bytes pass through unconverted.
AnalysisSnapshot Realistic() {
    AnalysisSnapshot s;
    s.path = "/videos/clip.rmvb";
    s.report = "Korvane header report\r\n\r\nFile :  /videos/clip.rmvb\r\n\tTitle :  Demo\r\n"
               "\tCopyright :  \xa9 2000\r\n\tDuration :  00:01:01.000\r\n";
    s.windowSize = "1";
    s.ranges = "10";
    s.minBitrate = "100000";
    s.maxBitrate = "216000";
    s.listLines = {"Time :  00:00:01.000\tBitrate :  216000  Bits/s\t Nbr packet :  27",
                   "Time :  00:00:02.000\tBitrate :  200000  Bits/s\t Nbr packet :  25",
                   "Time :  00:00:03.000\tBitrate :  100000  Bits/s\t Nbr packet :  25"};
    // The range text and the average as the Percent action writes them for these windows.
    const std::vector<std::int32_t> bitrates = {216000, 200000, 100000};
    // The bitrates are those of the three list lines above and have to change with them. The
    // result is dereferenced at once, so the arguments must be ones for which ComputePercent gives
    // a result.
    const auto percent = analysis::ComputePercent(bitrates, 100000, 10, 200000, ".");
    s.rangeText = percent->rangeText;
    s.avgBitrate = percent->avgText;
    return s;
}

TEST(AnalysisFileContent, MatchesTheGoldenFile) {
    const std::string golden =
        rmwriter::ReadFileBytes(fs::path(KORVANE_TEST_DATA_DIR) / "clip.Analyse.txt");
    // Checked first and fatally: a checkout that converts line ends would otherwise show up only
    // as a long mismatch of two texts that look alike.
    ASSERT_NE(golden.find("\r\n"), std::string::npos) << "the golden file lost its CR LF";
    EXPECT_EQ(AnalysisFileContent(Realistic()), golden);
}

// Empty values drop out but the fixed text around them stays, hence the three blanks in "Min
// Bitrate :   Bits/s": two before the value and one after it.
TEST(AnalysisFileContent, EmptyListAndEmptyLabels) {
    AnalysisSnapshot s;
    s.report = "R\r\n";
    s.windowSize = "1";
    s.ranges = "10";
    const std::string content = AnalysisFileContent(s);
    EXPECT_EQ(content, "R\r\n\r\n\r\n"
                       "Min Bitrate :   Bits/s\r\n"
                       "Max Bitrate :   Bits/s\r\n"
                       "Avg Bitrate :   Bits/s\r\n\r\n"
                       "PERCENT INFORMATIONS :\r\n\r\n\r\n"
                       "Range Number :  10\r\n\r\n"
                       "\r\n\r\n"
                       "ANALYSE Bits/s :\r\n\r\n\r\n"
                       "Window Size :  1 sec\r\n\r\n");
    // The texts go in as typed, even when they are not numbers any more.
    s.windowSize = " 2,5x";
    s.ranges = "";
    // Two blanks follow the colon in the layout; the one typed before 2,5x makes a third, which
    // shows that the text is neither trimmed nor parsed.
    const std::string typed = AnalysisFileContent(s);
    EXPECT_NE(typed.find("Range Number :  \r\n\r\n"), std::string::npos);
    EXPECT_TRUE(typed.ends_with("Window Size :   2,5x sec\r\n\r\n"));
}

// A set, because directory_iterator gives entries in no particular order. Comparing the whole set
// also catches a stray temporary file whatever its name is.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The .rm file itself is not created here: a save needs only its path, from which the target's
// name follows.
TEST(SaveAnalysis, ReplacesAnExistingFile) {
    rmwriter::TempDir dir;
    AnalysisSnapshot s = Realistic();
    s.path = (dir / "clip.rm").string();
    const fs::path target = dir / "clip.Analyse.txt";
    // Had the save written over the old bytes without cutting the file, a tail of 'o' would remain
    // and the comparison below would fail.
    rmwriter::WriteFileBytes(target, std::string(100000, 'o')); // longer than the new content
    EXPECT_EQ(SaveAnalysis(s), target.string());
    EXPECT_EQ(rmwriter::ReadFileBytes(target), AnalysisFileContent(s));
    // The second save replaces the first one's output with a text one line shorter.
    s.listLines.pop_back();
    EXPECT_EQ(SaveAnalysis(s), target.string());
    EXPECT_EQ(rmwriter::ReadFileBytes(target), AnalysisFileContent(s));
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"clip.Analyse.txt"});
}

// A name as long as a file system allows (255 bytes) is saved: the temporary file's name does
// not grow from it.
TEST(SaveAnalysis, TheLongestNameIsSaved) {
    rmwriter::TempDir dir;
    AnalysisSnapshot s = Realistic();
    // The suffix has 12 bytes, so the stem gets 243 and the target's name exactly 255. A temporary
    // name made by adding to the target's would be too long to create.
    const std::string stem(255 - std::string(".Analyse.txt").size(), 'n');
    s.path = (dir / (stem + ".rm")).string();
    const fs::path target = dir / (stem + ".Analyse.txt");
    EXPECT_EQ(SaveAnalysis(s), target.string());
    EXPECT_EQ(rmwriter::ReadFileBytes(target), AnalysisFileContent(s));
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{target.filename().string()});
}

// Passes only if the save throws a FileError whose message contains name. The checks are not
// fatal, so the caller still goes on to look at what is left in the directory.
void ExpectFileError(const AnalysisSnapshot& s, const std::string& name) {
    try {
        SaveAnalysis(s);
        ADD_FAILURE() << "no error";
    } catch (const realmedia::Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::FileError) << e.what();
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
}

// The old file itself stays writable; only new entries are barred from the directory. A save that
// wrote straight into the target would succeed here, so the expected error also shows that a new
// file is created first.
TEST(SaveAnalysis, ReadOnlyDirectoryKeepsTheOldFile) {
    rmwriter::TempDir dir;
    const fs::path target = dir / "clip.Analyse.txt";
    rmwriter::WriteFileBytes(target, "old analysis");
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not stop a privileged user: probe before relying on them.
    const std::string probe = (dir / "probe").string();
    // O_EXCL with O_CREAT makes the call succeed only by creating a new entry, which is just what
    // the permissions should forbid. Success means they do not bind this user, and the test could
    // prove nothing.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        GTEST_SKIP() << "this user writes into read-only directories";
    }
    AnalysisSnapshot s = Realistic();
    s.path = (dir / "clip.rm").string();
    ExpectFileError(s, target.string());
    EXPECT_EQ(rmwriter::ReadFileBytes(target), "old analysis");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"clip.Analyse.txt"});
}

// The temporary file is written, but it cannot take the place of a directory of that name: the
// error names the file, the directory stays and no temporary file is left. Works for any user.
TEST(SaveAnalysis, FailedRenameLeavesNoTemporaryFile) {
    rmwriter::TempDir dir;
    const fs::path target = dir / "clip.Analyse.txt";
    fs::create_directory(target);
    // Renaming a file onto a directory fails in any case; the entry inside lets the test see that
    // the directory was not emptied or made anew.
    rmwriter::WriteFileBytes(target / "kept", "kept");
    AnalysisSnapshot s = Realistic();
    s.path = (dir / "clip.rm").string();
    ExpectFileError(s, target.string());
    EXPECT_EQ(rmwriter::ReadFileBytes(target / "kept"), "kept");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"clip.Analyse.txt"});
}

TEST(SaveAnalysis, UnwritablePaths) {
    rmwriter::TempDir dir;
    rmwriter::WriteFileBytes(dir / "plain", "a file, not a directory");
    // Two ways to have no directory to write into: one parent is a regular file, the other does
    // not exist. The final check of the names shows that a save does not create the missing one.
    const std::string paths[] = {(dir / "plain" / "clip.rm").string(),
                                 (dir / "missing" / "clip.rm").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        AnalysisSnapshot s = Realistic();
        s.path = path;
        ExpectFileError(s, AnalysisFileName(path));
    }
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"plain"});
}

// A stop request (an interrupted run) keeps the old file and leaves no temporary one. The request
// lasts for the whole process, so the save runs in a child of its own.
TEST(SaveAnalysisDeathTest, AStopRequestKeepsTheOldFileAndLeavesNoTemporaryFile) {
    rmwriter::TempDir dir;
    const fs::path target = dir / "clip.Analyse.txt";
    rmwriter::WriteFileBytes(target, "old");
    // The exit code carries the child's result: 0 for the error that speaks of an interruption, 1
    // for another realmedia error, 2 when the write went through. std::exit does not destroy local
    // objects, so the child leaves dir in place for the checks the parent makes afterwards.
    EXPECT_EXIT(
        {
            analysis::RequestStop(130);
            try {
                analysis::WriteFileReplacing(target.string(), "new");
            } catch (const realmedia::Error& error) {
                std::exit(std::string(error.what()).find("interrupted") != std::string::npos ? 0
                                                                                             : 1);
            }
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(rmwriter::ReadFileBytes(target), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"clip.Analyse.txt"});
}

} // namespace
