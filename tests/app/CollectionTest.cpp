// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report over a collection: name lists, shards, the output file, the job log and
// resumed runs.
#include "report/Collection.h"
#include "tests/app/ToolRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace apptest;
namespace fs = std::filesystem;

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// 20,000 names of 16 to 24 bytes: longer than a block of the reader, with names across them.
std::vector<std::string> LongListNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        names.push_back("d" + std::to_string(i % 7) + "/clip-" + std::to_string(i * 37) + ".rm");
    }
    return names;
}

std::string LongList() {
    std::string list;
    for (const std::string& name : LongListNames()) {
        list += name + "\n";
    }
    return list;
}

TEST(Collection, NameListsAreBytes) {
    struct Case {
        const char* name;
        std::string list;
        bool nul;
        std::vector<std::string> names;
    } const cases[] = {
        {"lines", "a.rm\nb c.rm\n", false, {"a.rm", "b c.rm"}},
        {"no final line feed", "a.rm\nb.rm", false, {"a.rm", "b.rm"}},
        {"empty lines passed over", "\na.rm\n\n", false, {"a.rm"}},
        {"a carriage return is part of the name", "a.rm\r\n", false, {"a.rm\r"}},
        {"NUL-separated, line feeds in names",
         std::string("a\nb.rm\0c.rm\0", 12),
         true,
         {"a\nb.rm", "c.rm"}},
        {"Latin-1 bytes", "caf\xe9.rm\n", false, {"caf\xe9.rm"}},
        {"names across the blocks of a long list", LongList(), false, LongListNames()},
    };
    const rmwriter::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report::SplitNameList(c.list, c.nul), c.names);
        // The list as a run reads it, a block at a time.
        const fs::path path = dir / "list";
        std::ofstream(path, std::ios::binary) << c.list;
        report::NameList list;
        std::string error;
        ASSERT_TRUE(list.Open(path.string(), c.nul, error)) << error;
        std::vector<std::string> read;
        for (std::string name; list.Next(name);) {
            read.push_back(name);
        }
        EXPECT_EQ(read, c.names);
        EXPECT_EQ(list.Error(), "");
    }
}

// A shard is a function of the path's bytes alone, the same on every machine and in every
// version (the pinned values), and the shards of a large collection are even.
TEST(Collection, ShardsAreStableAndBalanced) {
    EXPECT_EQ(report::ShardOf("", 7), 6U);
    EXPECT_EQ(report::ShardOf("archive/2003/clip.rm", 7), 2U);
    EXPECT_EQ(report::ShardOf("archive/2003/clip.rmvb", 1000), 428U);
    for (const std::uint32_t count : {1U, 2U, 3U, 4U, 7U, 10U, 16U}) {
        for (const int files : {10000, 100000}) {
            SCOPED_TRACE(std::to_string(files) + " files in " + std::to_string(count));
            std::vector<int> sizes(count);
            for (int i = 0; i < files; ++i) {
                const std::string path = "archive/" + std::to_string(1995 + i % 13) + "/clip-" +
                                         std::to_string(i) + (i % 2 == 0 ? ".rm" : ".rmvb");
                const std::uint32_t shard = report::ShardOf(path, count);
                ASSERT_LT(shard, count);
                ++sizes[shard];
            }
            // As even as a random spread: the biggest shard within 4 standard deviations of
            // the count (which 99.9 % of random spreads stay under, for up to 16 shards).
            const double mean = static_cast<double>(files) / count;
            EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()),
                      mean * (1 + 4 * std::sqrt(count / static_cast<double>(files))));
        }
    }
}

class CollectionRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir / "col" / "sub");
        for (int i = 0; i < 24; ++i) {
            PacketFile(400 + 40 * i)
                .WriteTo(m_dir / "col" / (i % 3 == 0 ? "sub" : "") /
                         ("f" + std::to_string(i) + ".rm"));
        }
    }
    rmwriter::TempDir m_dir;
};

TEST_F(CollectionRun, FilesFromAListAndShardsCoverTheCollectionOnce) {
    const ToolRun whole = RunTool(m_dir, "--format json --jobs 1 col");
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(LineCount(whole.out), 24);
    // --output takes a pipe as well as a file.
    EXPECT_EQ(RunTool(m_dir, "--format json --jobs 1 --output /dev/stdout col").out, whole.out);

    // The same files named in a list, as find writes them, and four shards of it.
    ASSERT_EQ(std::system(
                  ("cd " + Quoted(m_dir.Path().string()) + " && find col -type f > list").c_str()),
              0);
    std::string shards;
    for (int k = 0; k < 4; ++k) {
        const ToolRun shard = RunTool(m_dir, "--format json --shard " + std::to_string(k) +
                                                 "/4 --files-from - < list");
        EXPECT_EQ(shard.status, 0) << shard.err;
        EXPECT_GT(LineCount(shard.out), 0);
        shards += shard.out;
    }
    // Shards of a folder walk are the same files.
    std::string walked;
    for (int k = 0; k < 4; ++k) {
        walked += RunTool(m_dir, "--format json --shard " + std::to_string(k) + "/4 col").out;
    }
    EXPECT_EQ(SortedLines(shards), SortedLines(whole.out));
    EXPECT_EQ(SortedLines(walked), SortedLines(whole.out));

    // The summary of the shards is the summary of the one run; a file given twice counts once
    // and is told.
    rmwriter::WriteFileBytes(m_dir / "whole.jsonl", whole.out);
    rmwriter::WriteFileBytes(m_dir / "shards.jsonl", shards);
    const ToolRun one = RunTool(m_dir, "--summarize --format json whole.jsonl");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("\"files\":24"), std::string::npos) << one.out;
    EXPECT_EQ(RunTool(m_dir, "--summarize --format json - < shards.jsonl").out, one.out);
    const ToolRun twice = RunTool(m_dir, "--summarize whole.jsonl shards.jsonl");
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.out.rfind("files: 24 (24 doubles dropped)\n", 0), 0U) << twice.out;
    const std::string single = RunTool(m_dir, "--summarize whole.jsonl").out;
    EXPECT_EQ(twice.out.substr(twice.out.find('\n')), single.substr(single.find('\n')));
}

TEST_F(CollectionRun, ListedNamesAreBytesAndAMissingOneIsThatFilesError) {
    const std::string odd = "caf\xe9\nline.rm"; // Latin-1, and a line feed in the name
    fs::copy_file(m_dir / "col" / "f1.rm", m_dir / odd);
    rmwriter::WriteFileBytes(m_dir / "list", odd + '\0' + "missing.rm" + '\0' + "col/f2.rm" + '\0');
    const ToolRun run = RunTool(m_dir, "--format json --files-from list --null");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = SortedLines(run.out);
    ASSERT_EQ(lines.size(), 3U) << run.out;
    EXPECT_NE(run.out.find("\"file_bytes\":\"Y2Fm6Qpsa"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"file\":\"missing.rm\""), std::string::npos);
    EXPECT_NE(run.out.find("\"error\""), std::string::npos);

    for (const char* arguments : {"--files-from nothing-here", "--null col", "--shard 4/4 col",
                                  "--shard 1 col", "--shard -1/2 col", "--resume col",
                                  "--resume --output o col", "--output o --joblog o col"}) {
        SCOPED_TRACE(arguments);
        const ToolRun wrong = RunTool(m_dir, arguments);
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(LineCount(wrong.err), 1) << wrong.err;
        EXPECT_EQ(wrong.out, "");
    }
}

// The states a killed run can leave behind, each resumed: every record once.
TEST_F(CollectionRun, ResumeCutsWhatTheLogDoesNotName) {
    const std::string resume = "--format json --jobs 2 --output out.jsonl --joblog log.jsonl "
                               "--resume col";
    ASSERT_EQ(RunTool(m_dir, resume).status, 0);
    const std::string out = rmwriter::ReadFileBytes(m_dir / "out.jsonl");
    const std::string log = rmwriter::ReadFileBytes(m_dir / "log.jsonl");
    ASSERT_EQ(LineCount(out), 24);
    // The offset after the n-th line of text.
    const auto after = [](const std::string& text, int n) {
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) {
            at = text.find('\n', at) + 1;
        }
        return at;
    };
    struct Case {
        const char* name;
        std::string out;
        std::string log;
    } const cases[] = {
        {"records whose log lines were not written", out, log.substr(0, after(log, 20))},
        {"half a record", out.substr(0, after(out, 21) + 100), log.substr(0, after(log, 21))},
        {"half a log line", out, log.substr(0, after(log, 23) + 30)},
        {"nothing logged", out.substr(0, 2000), ""},
        {"all done", out, log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmwriter::WriteFileBytes(m_dir / "out.jsonl", c.out);
        rmwriter::WriteFileBytes(m_dir / "log.jsonl", c.log);
        const ToolRun run = RunTool(m_dir, resume);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(SortedLines(rmwriter::ReadFileBytes(m_dir / "out.jsonl")), SortedLines(out));
        EXPECT_EQ(LineCount(rmwriter::ReadFileBytes(m_dir / "log.jsonl")), 24);
    }
    // A file changed since it was logged is read again.
    fs::resize_file(m_dir / "col" / "f1.rm", fs::file_size(m_dir / "col" / "f1.rm") - 10);
    const ToolRun again = RunTool(m_dir, resume);
    EXPECT_EQ(LineCount(rmwriter::ReadFileBytes(m_dir / "out.jsonl")), 25);
    // An output shorter than its log says is no output of that log: nothing is touched.
    rmwriter::WriteFileBytes(m_dir / "out.jsonl", out.substr(0, 10));
    const ToolRun foreign = RunTool(m_dir, resume);
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.err.find("shorter"), std::string::npos) << foreign.err;
    EXPECT_EQ(rmwriter::ReadFileBytes(m_dir / "out.jsonl"), out.substr(0, 10));
}

// A resumed run exits as the whole run would have: the files it passes over count with the
// status the log gives them, so that a scheduler that runs it again sees the failure again.
TEST_F(CollectionRun, AResumedRunExitsAsTheWholeRunWould) {
    const std::string f1 = rmwriter::ReadFileBytes(m_dir / "col" / "f1.rm");
    rmwriter::WriteFileBytes(m_dir / "cut.rm", f1.substr(0, f1.size() / 2));
    const std::string files = "col/f2.rm\ncol/f4.rm\ncol/f5.rm\ncol/sub/f6.rm\n";
    const struct {
        const char* name;
        std::string first; // the file the log names first
        const char* mode;
        int status;
    } cases[] = {
        {"a file that failed", "missing.rm", "--format json", 1},
        {"a damaged file", "cut.rm", "--check --format json", 3},
        {"all read", "col/f1.rm", "--format json", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rmwriter::WriteFileBytes(m_dir / "list", c.first + "\n" + files);
        fs::remove(m_dir / "out.jsonl");
        fs::remove(m_dir / "log.jsonl");
        const std::string run = std::string(c.mode) +
                                " --jobs 2 --files-from list --output out.jsonl "
                                "--joblog log.jsonl --resume 2>/dev/null";
        EXPECT_EQ(RunTool(m_dir, run).status, c.status);
        const std::string log = rmwriter::ReadFileBytes(m_dir / "log.jsonl");
        ASSERT_EQ(LineCount(log), 5);
        // Resumed over the whole log, and over its first line alone.
        EXPECT_EQ(RunTool(m_dir, run).status, c.status);
        rmwriter::WriteFileBytes(m_dir / "log.jsonl", log.substr(0, log.find('\n') + 1));
        EXPECT_EQ(RunTool(m_dir, run).status, c.status);
        EXPECT_EQ(LineCount(rmwriter::ReadFileBytes(m_dir / "log.jsonl")), 5);
    }
}

// When the run ends its records and then its log are on the disk: a machine that goes down
// after it loses no record the log names.
TEST_F(CollectionRun, TheOutputIsSyncedBeforeTheLog) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no strace";
    }
    const ToolRun run = RunProgram(
        m_dir, "strace",
        // LeakSanitizer cannot run under ptrace: the traced run checks no leaks.
        "-f -y -e trace=fsync -E ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 -o trace.txt " +
            Quoted(KORVANE_REPORT_EXE) +
            " --format json --output out.jsonl --joblog log.jsonl col");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string trace = rmwriter::ReadFileBytes(m_dir / "trace.txt");
    const std::size_t out = trace.find("/out.jsonl>)");
    const std::size_t log = trace.find("/log.jsonl>)");
    ASSERT_NE(out, std::string::npos) << trace;
    ASSERT_NE(log, std::string::npos) << trace;
    EXPECT_LT(out, log);
}

// A full disk: the output ends on its last whole record, which the log names last.
TEST_F(CollectionRun, AFullDiskLeavesWholeRecords) {
    if (std::system("unshare -rm true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no mount namespace for a small file system";
    }
    fs::create_directory(m_dir / "small");
    const ToolRun run = RunProgram(
        m_dir, "unshare",
        "-rm sh -c 'mount -t tmpfs -o size=16k tmpfs small && " + std::string(KORVANE_REPORT_EXE) +
            " --format json --output small/out.jsonl --joblog log.jsonl col; s=$?; "
            "cp small/out.jsonl out.jsonl; exit $s'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("small/out.jsonl"), std::string::npos) << run.err;
    const std::string out = rmwriter::ReadFileBytes(m_dir / "out.jsonl");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_LT(LineCount(out), 24);
    EXPECT_EQ(LineCount(rmwriter::ReadFileBytes(m_dir / "log.jsonl")), LineCount(out));
}

// A run killed at any moment and started again with the same command ends with every record
// exactly once, and the job log names each file once.
TEST_F(CollectionRun, ARunKilledAnywhereAndResumedHasEveryRecordOnce) {
    const ToolRun whole = RunTool(m_dir, "--format json --jobs 1 col");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string command = "cd " + Quoted(m_dir.Path().string()) + " && exec " +
                                Quoted(KORVANE_REPORT_EXE) +
                                " --format json --jobs 3 --output out.jsonl --joblog log.jsonl "
                                "--resume col 2>/dev/null";
    const auto runOnce = [&command] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    };
    // How long a whole run takes here: the kills fall anywhere from its start to its end.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(runOnce(), &status, 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::mt19937 random(20261225);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        fs::remove(m_dir / "out.jsonl");
        fs::remove(m_dir / "log.jsonl");
        int kills = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const pid_t child = runOnce();
            ASSERT_GE(child, 0);
            std::this_thread::sleep_for(
                std::chrono::microseconds(random() % static_cast<unsigned>(span + 1)));
            const bool killed = ::kill(child, SIGKILL) == 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0);
                break;
            }
            kills += killed ? 1 : 0;
        }
        // One more run finds nothing to do.
        const ToolRun last = RunTool(m_dir, "--format json --jobs 3 --output out.jsonl "
                                            "--joblog log.jsonl --resume col");
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(SortedLines(rmwriter::ReadFileBytes(m_dir / "out.jsonl")), SortedLines(whole.out))
            << kills << " kills";
        EXPECT_EQ(LineCount(rmwriter::ReadFileBytes(m_dir / "log.jsonl")), 24);
    }

    // Where the kills above fall depends on the load of the machine: most runs are spent
    // starting, and the records come in a burst. The states a kill leaves between the first
    // record and the last are made here, from the whole output and log: a run writes each
    // record, then its log line, so it can stop inside a record, between a record and its
    // line, or inside the line.
    const std::string wholeOut = rmwriter::ReadFileBytes(m_dir / "out.jsonl");
    const std::string wholeLog = rmwriter::ReadFileBytes(m_dir / "log.jsonl");
    const auto endOfLine = [](const std::string& text, int lines) {
        std::size_t end = 0;
        for (int i = 0; i < lines; ++i) {
            end = text.find('\n', end) + 1;
        }
        return end;
    };
    for (const int logged : {0, 1, 12, 23}) {
        const std::size_t outEnd = endOfLine(wholeOut, logged);
        const std::size_t logEnd = endOfLine(wholeLog, logged);
        const std::size_t nextRecord = endOfLine(wholeOut, logged + 1) - outEnd;
        const std::size_t nextLine = endOfLine(wholeLog, logged + 1) - logEnd;
        const struct {
            const char* where;
            std::size_t outBytes;
            std::size_t logBytes;
        } cuts[] = {
            {"inside a record", outEnd + nextRecord / 2, logEnd},
            {"after a record, before its line", outEnd + nextRecord, logEnd},
            {"inside a line", outEnd + nextRecord, logEnd + nextLine / 2},
        };
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::to_string(logged) + " files logged, cut " + cut.where);
            rmwriter::WriteFileBytes(m_dir / "out.jsonl", wholeOut.substr(0, cut.outBytes));
            rmwriter::WriteFileBytes(m_dir / "log.jsonl", wholeLog.substr(0, cut.logBytes));
            const ToolRun resumed = RunTool(m_dir, "--format json --jobs 3 --output out.jsonl "
                                                   "--joblog log.jsonl --resume col");
            EXPECT_EQ(resumed.status, 0) << resumed.err;
            EXPECT_EQ(SortedLines(rmwriter::ReadFileBytes(m_dir / "out.jsonl")),
                      SortedLines(whole.out));
            EXPECT_EQ(LineCount(rmwriter::ReadFileBytes(m_dir / "log.jsonl")), 24);
        }
    }
}

} // namespace
