// SPDX-License-Identifier: GPL-3.0-or-later
// The inspector and the collection view open each file they read once, as korvane-report does:
// the header, the check, the timeline and the frames of the inspector, and the walk's look at
// a found file, its check and its record in the collection view, all read the one input. This
// test runs itself again under strace, which counts every open, whatever makes it.
#include "ViewFixtures.h"

#include "ui/collection/CollectionWindow.h"
#include "ui/inspector/InspectorWindow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The run strace watches: the windows read the file and the folder of KORVANE_OPEN_ONCE_DIR.
TEST(OpenedOnceRun, InspectorAndCollection) {
    const char* dir = std::getenv("KORVANE_OPEN_ONCE_DIR");
    if (dir == nullptr) {
        GTEST_SKIP() << "run by OpenedOnce.TheWindowsOpenEachFileOnce";
    }
    viewtest::FakeViewDialogs dialogs;
    ui::InspectorWindow inspector(dialogs);
    QSignalSpy read(&inspector, &ui::InspectorWindow::ReadEnded);
    inspector.Open((std::filesystem::path(dir) / "alone.rm").string());
    ASSERT_TRUE(read.wait(20000));
    ui::CollectionWindow collection(dialogs);
    QSignalSpy listed(&collection, &ui::CollectionWindow::ReadEnded);
    collection.OpenFolder((std::filesystem::path(dir) / "folder").string());
    ASSERT_TRUE(listed.wait(20000));
}

int OpensOf(const std::string& trace, const std::string& name) {
    const std::string quoted = name + "\"";
    int opens = 0;
    for (std::size_t at = trace.find(quoted); at != std::string::npos;
         at = trace.find(quoted, at + 1)) {
        ++opens;
    }
    return opens;
}

TEST(OpenedOnce, TheWindowsOpenEachFileOnce) {
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    rmwriter::TempDir dir;
    viewtest::Minute().WriteTo(dir / "alone.rm");
    std::filesystem::create_directories(dir / "folder" / "below");
    viewtest::Minute().WriteTo(dir / "folder" / "found.rm");
    rmwriter::WriteFileBytes(dir / "folder" / "below" / "damaged.rm", viewtest::DamagedMinute());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string trace = (dir / "trace.txt").string();
    // LeakSanitizer cannot run under ptrace: the traced run checks no leaks.
    const std::string command = "ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 "
                                "KORVANE_OPEN_ONCE_DIR='" +
                                dir.Path().string() +
                                "' QT_QPA_PLATFORM=offscreen strace -f -qq -e "
                                "trace=open,openat,openat2 -o '" +
                                trace + "' '" + self +
                                "' --gtest_filter=OpenedOnceRun.* >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = rmwriter::ReadFileBytes(trace);
    EXPECT_EQ(OpensOf(text, "/alone.rm"), 1);
    EXPECT_EQ(OpensOf(text, "/found.rm"), 1);
    EXPECT_EQ(OpensOf(text, "/damaged.rm"), 1);
}

} // namespace
