// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Jobs.h"
#include "realmedia/Error.h"
#include "report/RecordTurns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

TEST(RunInOrder, EmitsInOrderAndHoldsOnlyWhatWaitsItsTurn) {
    constexpr std::size_t kCount = 60;
    for (const int jobs : {1, 3, 8}) {
        SCOPED_TRACE(jobs);
        std::atomic<std::size_t> started{0};
        std::atomic<std::size_t> emittedCount{0};
        std::atomic<std::size_t> mostAhead{0};
        std::vector<std::size_t> emitted;
        report::RunInOrder(
            kCount, jobs,
            [&](std::size_t index) {
                const std::size_t ahead = ++started - emittedCount;
                std::size_t seen = mostAhead;
                while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {
                }
                // File 0 of every ten is slow, so that the others finish before it.
                std::this_thread::sleep_for(std::chrono::milliseconds(index % 10 == 0 ? 20 : 1));
                report::FileOutput output;
                output.out = std::to_string(index);
                return output;
            },
            [&](std::size_t index, report::FileOutput&& output) {
                EXPECT_EQ(output.out, std::to_string(index));
                emitted.push_back(index);
                ++emittedCount;
            },
            [](std::size_t, std::size_t) {});
        ASSERT_EQ(emitted.size(), kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            EXPECT_EQ(emitted[i], i);
        }
        EXPECT_LE(mostAhead.load(), 2U * static_cast<std::size_t>(jobs));
    }
}

TEST(RunInOrder, AFailingJobIsThatFilesErrorAndAStopEndsTheRun) {
    // With 16 jobs most workers wait for room when the stop comes.
    for (const int jobs : {1, 4, 16}) {
        SCOPED_TRACE(jobs);
        std::vector<report::FileOutput> emitted;
        std::atomic<std::size_t> emittedCount{0}; // the stop is looked at on every thread
        report::RunInOrder(
            20, jobs,
            [](std::size_t index) -> report::FileOutput {
                if (index == 3) {
                    throw std::runtime_error("broken");
                }
                if (index == 5) {
                    throw 5; // not even an exception
                }
                return {std::to_string(index), "", false, false, ""};
            },
            [&](std::size_t, report::FileOutput&& output) {
                emitted.push_back(output);
                ++emittedCount;
            },
            [](std::size_t, std::size_t) {}, [&] { return emittedCount >= 12; });
        ASSERT_EQ(emitted.size(), 12U)
            << "nothing emitted once stopped, and no worker left waiting";
        EXPECT_EQ(emitted[2].out, "2");
        EXPECT_TRUE(emitted[3].failed);
        EXPECT_EQ(emitted[3].err, "korvane-report: broken\n");
        EXPECT_TRUE(emitted[5].failed);
        EXPECT_FALSE(emitted[5].err.empty());
        EXPECT_EQ(emitted[11].out, "11");
    }
}

// Files taken from a source that has no end known beforehand: each taken only when a thread has
// room for it, so a run holds no more than its window whatever the number of files, and the
// source called one call at a time (it is a folder walk), never again once it has ended, however
// many threads want a file.
TEST(RunInOrder, TakesFilesFromTheSourceOnlyAsThereIsRoom) {
    constexpr std::size_t kCount = 120;
    for (const int jobs : {1, 4, 16}) {
        SCOPED_TRACE(jobs);
        std::atomic<int> inNext{0};
        std::atomic<bool> overlapped{false};
        std::size_t taken = 0;
        std::size_t callsAfterEnd = 0;
        std::atomic<std::size_t> emittedCount{0};
        std::size_t mostAhead = 0;
        std::vector<std::string> emitted;
        report::RunInOrder(
            [&]() -> std::optional<report::ListedFile> {
                if (++inNext != 1) {
                    overlapped = true;
                }
                std::optional<report::ListedFile> file;
                if (taken == kCount) {
                    ++callsAfterEnd;
                } else {
                    mostAhead = std::max(mostAhead, ++taken - emittedCount);
                    // A slow call now and then, as a folder is opened, while others want files.
                    if (taken % 10 == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    file.emplace();
                    file->path = "f" + std::to_string(taken - 1);
                }
                --inNext;
                return file;
            },
            jobs,
            [](std::size_t index, const report::ListedFile& file) {
                std::this_thread::sleep_for(std::chrono::milliseconds(index % 7 == 0 ? 5 : 1));
                report::FileOutput output;
                output.out = file.path;
                return output;
            },
            [&](std::size_t index, const report::ListedFile& file, report::FileOutput&& output) {
                EXPECT_EQ(output.out, file.path);
                EXPECT_EQ(file.path, "f" + std::to_string(index));
                emitted.push_back(output.out);
                ++emittedCount;
            },
            [](std::size_t, const report::ListedFile&, std::size_t) {});
        ASSERT_EQ(emitted.size(), kCount);
        EXPECT_EQ(emitted.back(), "f" + std::to_string(kCount - 1));
        EXPECT_LE(mostAhead, 2U * static_cast<std::size_t>(jobs));
        EXPECT_EQ(callsAfterEnd, 1U);
        EXPECT_FALSE(overlapped) << "next() was called from two threads at once";
    }
}

// A source that waits for the outputs before it gives its next file (a list written by a
// process that reads the records): the files under way are handed in and emitted meanwhile.
TEST(RunInOrder, OutputsGoOutWhileTheSourceWaits) {
    constexpr std::size_t kCount = 10;
    constexpr std::size_t kWaitsAt = 5;
    std::size_t taken = 0;
    std::atomic<std::size_t> emittedCount{0};
    bool waitedInVain = false;
    report::RunInOrder(
        [&]() -> std::optional<report::ListedFile> {
            if (taken == kWaitsAt) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (emittedCount < kWaitsAt && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                waitedInVain = emittedCount < kWaitsAt;
            }
            if (taken == kCount) {
                return std::nullopt;
            }
            report::ListedFile file;
            file.path = "f" + std::to_string(taken++);
            return file;
        },
        4,
        [](std::size_t, const report::ListedFile& file) {
            report::FileOutput output;
            output.out = file.path;
            return output;
        },
        [&](std::size_t, const report::ListedFile&, report::FileOutput&&) { ++emittedCount; },
        [](std::size_t, const report::ListedFile&, std::size_t) {});
    EXPECT_FALSE(waitedInVain) << "the outputs waited for the source";
    EXPECT_EQ(emittedCount.load(), kCount);
}

// Files worked together hand in their records as they go; those of a file whose turn has not
// come are held, past a small bound in a temporary file, and all go out in the files' order.
TEST(RecordTurns, RecordsOfFilesWorkedTogetherGoOutInTheirOrder) {
    constexpr std::size_t kCount = 30;
    const auto record = [](std::size_t file, int n) {
        return std::to_string(file) + ":" + std::to_string(n) + "\n";
    };
    std::string expected;
    for (std::size_t file = 0; file < kCount; ++file) {
        for (int n = 0; n < static_cast<int>(file % 7) * 40; ++n) {
            expected += record(file, n);
        }
        expected += "end " + std::to_string(file) + "\n";
    }
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        std::string out;
        report::RecordTurns turns(
            [&](std::string_view bytes) {
                out += bytes;
                return true;
            },
            64);
        report::RunInOrder(
            kCount, jobs,
            [&](std::size_t file) {
                for (int n = 0; n < static_cast<int>(file % 7) * 40; ++n) {
                    EXPECT_TRUE(turns.Records(file, record(file, n)));
                    if (file % 10 == 0 && n % 20 == 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
                report::FileOutput output;
                output.out = "end " + std::to_string(file) + "\n";
                return output;
            },
            [&](std::size_t file, report::FileOutput&& output) {
                EXPECT_TRUE(turns.Turn(file));
                out += output.out;
                EXPECT_TRUE(turns.Turn(file + 1));
            },
            [](std::size_t, std::size_t) {});
        EXPECT_EQ(out, expected);
    }
}

// Records that cannot be held fail their file with the reason; none given before is lost.
TEST(RecordTurns, RecordsThatCannotBeHeldFailTheirFile) {
    const char* const before = std::getenv("TMPDIR");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("TMPDIR", "/nonexistent-korvane-folder", 1);
    std::string out;
    report::RecordTurns turns(
        [&](std::string_view bytes) {
            out += bytes;
            return true;
        },
        8);
    EXPECT_TRUE(turns.Records(1, "1:a\n"));
    try {
        turns.Records(1, "1:b\n");
        ADD_FAILURE() << "no error";
    } catch (const realmedia::Error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot hold the records"), std::string::npos)
            << error.what();
    }
    if (before != nullptr) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_TRUE(turns.Records(0, "0:a\n"));
    EXPECT_TRUE(turns.Turn(1));
    EXPECT_EQ(out, "0:a\n1:a\n1:b\n");
}

} // namespace
