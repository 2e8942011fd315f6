// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report --check, run through a shell as a user would.
#include "rmwriter/RmWriter.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the command line tool in a temporary folder and checks its exit status and the exact or
// partial text of its two output streams. The fixture writes one clip in three states before each
// test: whole, cut short after 20 packets, and without its index. RunCheck then starts the tool
// there through the shell and returns what it printed as a CheckRun. The tests cover the verdicts,
// which status wins when files differ, the progress lines, slice tables left by ffmpeg's stream
// copy, and the help text.
struct CheckRun {
    std::string out;
    std::string err;
    int status = -1;
};

// The arguments go to the shell unquoted, so that it splits them into words. Both streams land in
// files inside the tested folder, overwritten by each run and read back at once. The status is -1
// when the shell did not exit normally, which no expected status equals.
CheckRun RunCheck(const rmwriter::TempDir& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir.Path().string() + "' && '" KORVANE_REPORT_EXE "' " +
                                arguments + " >out.txt 2>err.txt";
    const int wait = std::system(command.c_str());
    CheckRun run;
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.out = rmwriter::ReadFileBytes(dir / "out.txt");
    run.err = rmwriter::ReadFileBytes(dir / "err.txt");
    return run;
}

class KorvaneReportCheck : public ::testing::Test {
protected:
    void SetUp() override {
        rmwriter::RmBuilder whole = integrity_test::Clip();
        whole.WriteTo(m_dir / "whole.rm");
        rmwriter::RmBuilder cut = whole;
        // Index 20 is the 21st packet, so the file ends just where that packet would begin and
        // keeps 20 whole ones, 0 to 19.
        cut.truncateAt = whole.PacketOffsets()[20];
        cut.WriteTo(m_dir / "cut.rm");
        rmwriter::RmBuilder noIndex = whole;
        // The index and the header's offset to it go together: the expected warning names both as
        // absent, and an offset left in would point past the data.
        noIndex.afterData.clear();
        noIndex.prop.indexOffset = 0;
        noIndex.WriteTo(m_dir / "no-index.rm");
        m_cutAt = std::to_string(whole.PacketOffsets()[20]);
    }

    rmwriter::TempDir m_dir;
    std::string m_cutAt;
};

// The verdicts come in the order of the arguments, each file's findings indented below it. The
// missing index is reported once for each of the two streams, yet as a warning only; the 3 comes
// from cut.rm.
TEST_F(KorvaneReportCheck, PrintsAVerdictPerFileAndItsFindings) {
    const CheckRun run = RunCheck(m_dir, "--check whole.rm cut.rm no-index.rm");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "whole.rm: ok\n"
                       "cut.rm: damaged\n"
                       "  error truncated at " +
                           m_cutAt + ": the file ends after a whole packet, at offset " + m_cutAt +
                           ": 20 of 90 packets present, playable to 00:00:00.600\n"
                           "no-index.rm: warnings\n"
                           "  warning index-missing: stream 0 has keyframes but no INDX chunk "
                           "(nor an index offset, as ffmpeg's muxer writes): the file plays, but "
                           "seeks slowly or not at all\n"
                           "  warning index-missing: stream 1 has keyframes but no INDX chunk "
                           "(nor an index offset, as ffmpeg's muxer writes): the file plays, but "
                           "seeks slowly or not at all\n");
}

// The gravest result decides, wherever its file stands in the list: 1 for a file that cannot be
// read, then 3 for a damaged one, then 0, which warnings leave as it is.
TEST_F(KorvaneReportCheck, ExitStatus) {
    struct Case {
        const char* files;
        int status;
    } const cases[] = {
        {"whole.rm", 0},
        {"whole.rm no-index.rm", 0},
        {"cut.rm whole.rm", 3},
        {"missing.rm whole.rm", 1},
        {"cut.rm missing.rm", 1}, // a file that cannot be read wins over a damaged one
        {".", 3},                 // the folder gives its three files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        const CheckRun run = RunCheck(m_dir, std::string("--check ") + c.files);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(run.err.empty(), c.status != 1) << run.err;
    }
    // A missing file does not cost the others their verdict: the damaged one is still reported on
    // standard output.
    const CheckRun unreadable = RunCheck(m_dir, "--check cut.rm missing.rm");
    EXPECT_NE(unreadable.out.find("cut.rm: damaged\n"), std::string::npos);
    EXPECT_NE(unreadable.err.find("missing.rm"), std::string::npos);
}

// --progress-lines: "progress DONE TOTAL" lines on standard error, from 0 to the file's size,
// never falling, and nothing else there; none for a run of two files.
TEST_F(KorvaneReportCheck, ProgressLinesFollowTheReadingOfOneFile) {
    const std::string size = std::to_string(std::filesystem::file_size(m_dir / "cut.rm"));
    for (const char* mode : {"--check", "--check --decode", "--repair copies",
                             "--repair copies --decode", "--remux copies"}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(m_dir / "copies");
        const CheckRun run = RunCheck(m_dir, std::string(mode) + " --progress-lines cut.rm");
        // The modes differ in whether a cut file ends in 0 or 3; only the progress lines matter
        // here.
        EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << run.err;
        std::istringstream lines(run.err);
        std::string word;
        std::uint64_t done = 0;
        std::string total;
        std::vector<std::uint64_t> dones;
        while (lines >> word >> done >> total) {
            EXPECT_EQ(word, "progress");
            EXPECT_EQ(total, size);
            EXPECT_TRUE(dones.empty() || done >= dones.back()) << run.err;
            dones.push_back(done);
        }
        // The loop also stops at text that does not fit word, number, word, such as an error
        // message. Only the end of the input sets eof, so stopping earlier fails here.
        EXPECT_TRUE(lines.eof()) << run.err;
        // This has to end the test on failure, as front and back below must not be called on an
        // empty vector.
        ASSERT_GE(dones.size(), 2U) << run.err;
        EXPECT_EQ(dones.front(), 0U);
        EXPECT_EQ(std::to_string(dones.back()), size);
    }
    std::filesystem::remove_all(m_dir / "copies");
    EXPECT_EQ(RunCheck(m_dir, "--check --progress-lines cut.rm whole.rm").err, "");
    const CheckRun frames = RunCheck(m_dir, "--frames --progress-lines cut.rm");
    EXPECT_EQ(frames.status, 2);
    EXPECT_NE(frames.err.find("--progress-lines goes with --check, --repair or --remux"),
              std::string::npos)
        << frames.err;
}

// ffmpeg's -c copy into RealMedia keeps its demuxer's slice table in every frame: found
// without decoding, in the copies only, never in the files ffmpeg encoded itself.
TEST_F(KorvaneReportCheck, FramesCarryingADemuxersSliceTableAreFound) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffmpeg";
    }
    for (const std::string codec : {"rv10", "rv20"}) {
        SCOPED_TRACE(codec);
        // One second at 10 pictures a second gives 10 frames, which the message below counts as 10
        // packets. The second command only copies the encoded frames into a new file, so that the
        // two files differ by the copying alone.
        const std::string made =
            "cd '" + m_dir.Path().string() +
            "' && ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=10 -t 1 -c:v " + codec +
            " " + codec + ".rm && ffmpeg -v error -y -i " + codec + ".rm -c copy " + codec +
            "-copy.rm";
        ASSERT_EQ(std::system(made.c_str()), 0);
        const CheckRun original = RunCheck(m_dir, "--check " + codec + ".rm");
        EXPECT_EQ(original.status, 0) << original.out;
        EXPECT_EQ(original.out.find("slice-table"), std::string::npos) << original.out;
        const CheckRun copy = RunCheck(m_dir, "--check --format json " + codec + "-copy.rm");
        EXPECT_EQ(copy.status, 3) << copy.out << copy.err;
        EXPECT_NE(copy.out.find("\"code\":\"slice-table-in-payload\""), std::string::npos)
            << copy.out;
        EXPECT_NE(copy.out.find("stream 0: 10 of its 10 packets hold a frame whose data begins "
                                "with a demuxer's slice table"),
                  std::string::npos)
            << copy.out;
    }
}

TEST_F(KorvaneReportCheck, HelpNamesTheOptionAndItsExitStatuses) {
    const CheckRun run = RunCheck(m_dir, "--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--check"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("with --check, 3 when a file is damaged"), std::string::npos) << run.out;
}

} // namespace
