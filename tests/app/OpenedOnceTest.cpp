// SPDX-License-Identifier: GPL-3.0-or-later
// Every mode of korvane-report opens the file it works on once: the header reading, the walks,
// the measurement, the check and the repair's copy all read the one input. Counted with strace,
// so that no open is missed, whatever opens it; skipped where strace cannot trace.
#include "tests/app/ToolRun.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using apptest::Quoted;
using apptest::RunProgram;
using rmwriter::RmBuilder;
using rmwriter::TempDir;

// How many times the trace shows the file opened by its own name.
int OpensOf(const std::string& trace, const std::string& name) {
    const std::string quoted = "\"" + name + "\"";
    int opens = 0;
    for (std::size_t at = trace.find(quoted); at != std::string::npos;
         at = trace.find(quoted, at + 1)) {
        ++opens;
    }
    return opens;
}

TEST(OpenedOnce, EveryModeOpensItsFileOnce) {
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    TempDir dir;
    const RmBuilder whole = integrity_test::Clip();
    whole.WriteTo(dir / "whole.rm");
    RmBuilder cut = whole; // a file the repair copies
    cut.truncateAt = whole.PacketOffsets()[20];
    cut.WriteTo(dir / "cut.rm");
    const struct {
        const char* arguments;
        const char* file;
    } cases[] = {
        {"", "whole.rm"},
        {"--format json", "whole.rm"},
        {"--format csv", "whole.rm"},
        {"--header", "whole.rm"},
        {"--save", "whole.rm"},
        {"--check", "cut.rm"},
        {"--repair out", "cut.rm"},
        {"--plot picture.svg", "whole.rm"},
        {"--frames", "whole.rm"},
        {"--gops --format json", "whole.rm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + c.file);
        const auto run =
            RunProgram(dir, "strace",
                       "-f -qq -e trace=open,openat,openat2 -o trace.txt " +
                           Quoted(KORVANE_REPORT_EXE) + " " + c.arguments + " " + c.file);
        EXPECT_NE(run.status, -1) << run.err;
        EXPECT_EQ(OpensOf(rmwriter::ReadFileBytes(dir / "trace.txt"), c.file), 1);
    }
    // The repair wrote its copy from the one descriptor.
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "cut.rm"));

    // A file found in a folder is opened once too: the walk's look at its first bytes and its
    // work share the input.
    std::filesystem::create_directory(dir / "folder");
    whole.WriteTo(dir / "folder" / "found.rm");
    for (const char* arguments : {"--format json --jobs 1", "--check --jobs 2"}) {
        SCOPED_TRACE(arguments);
        const auto run =
            RunProgram(dir, "strace",
                       std::string("-f -qq -e trace=open,openat,openat2 -o trace.txt ") +
                           Quoted(KORVANE_REPORT_EXE) + " " + arguments + " folder");
        EXPECT_NE(run.status, -1) << run.err;
        EXPECT_EQ(OpensOf(rmwriter::ReadFileBytes(dir / "trace.txt"), "folder/found.rm"), 1);
    }
}

} // namespace
