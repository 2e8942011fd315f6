// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Input.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using realmedia::FileReader;
using realmedia::Input;

// Checks that FileReader gives the same results over an opened file as over bytes in memory, and
// that Input opens only regular files. ReadAt copies what is there and returns the count, whereas
// View gives a pointer to the full range or null, which ViewText turns into a string that can be
// compared.
std::string ViewText(FileReader& reader, std::uint64_t offset, std::size_t count) {
    const std::uint8_t* view = reader.View(offset, count);
    return view == nullptr ? "(none)" : std::string(reinterpret_cast<const char*>(view), count);
}

// An opened file and the same bytes in memory read alike, through readers of any buffer size,
// also across the end.
TEST(Input, AFileAndItsBytesInMemoryReadAlike) {
    rmwriter::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        // The letters repeat only after 26 bytes, so a read that is off by a few positions gives
        // different text.
        bytes += static_cast<char>('A' + i % 26);
    }
    rmwriter::WriteFileBytes(dir / "bytes.bin", bytes);
    const Input opened = Input::Open((dir / "bytes.bin").string());
    const Input held = Input::Holding({bytes.begin(), bytes.end()}, "bytes.bin");
    // With the 16-byte buffer, 14 and 15 begin reads that cross its first boundary. 96 ends
    // exactly at byte 100, 97 goes one beyond, 100 and 250 start with nothing left, and the last
    // read exceeds the buffer.
    const struct {
        std::uint64_t offset;
        std::size_t count;
    } reads[] = {{0, 4}, {14, 4}, {15, 2}, {96, 4}, {97, 4}, {100, 1}, {250, 3}, {0, 100}};
    for (const Input* input : {&opened, &held}) {
        SCOPED_TRACE(input->Descriptor() < 0 ? "in memory" : "opened");
        EXPECT_EQ(input->Size(), 100u);
        EXPECT_TRUE(S_ISREG(input->Status().st_mode));
        for (const std::size_t buffer : {std::size_t{16}, std::size_t{4096}}) {
            // One reader serves all the reads, so each starts with whatever the previous one left
            // in the buffer; the last goes back from 250 to 0.
            FileReader reader(*input, buffer);
            for (const auto& r : reads) {
                SCOPED_TRACE(std::to_string(buffer) + " at " + std::to_string(r.offset));
                std::string got(r.count, '-');
                const std::size_t n =
                    reader.ReadAt(r.offset, reinterpret_cast<std::uint8_t*>(got.data()), r.count);
                // substr throws when it starts beyond the end, as 250 would, but shortens a count
                // that is too large: 97 with 4 gives three bytes.
                const std::string want =
                    r.offset < bytes.size() ? bytes.substr(r.offset, r.count) : std::string();
                EXPECT_EQ(got.substr(0, n), want);
                // A view of an opened file fits in the reader's buffer; bytes in memory are all in
                // view.
                const bool whole = r.offset + r.count <= bytes.size() &&
                                   (r.count <= buffer || input->Descriptor() < 0);
                // View is all or nothing: at 97 it gives none, although ReadAt delivers three
                // bytes.
                EXPECT_EQ(ViewText(reader, r.offset, r.count), whole ? want : "(none)");
            }
        }
    }
    const Input empty = Input::Viewing({}, "empty.rm");
    FileReader reader(empty, 16);
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.ReadAt(0, &byte, 1), 0u);
    EXPECT_EQ(reader.View(0, 1), nullptr);
}

TEST(Input, OpensOnlyRegularFilesAndCountsItsOpens) {
    rmwriter::TempDir dir;
    rmwriter::WriteFileBytes(dir / "file.rm", ".RMF");
    // The counter is shared by the whole process, so only the difference means anything.
    const std::uint64_t before = Input::Opened();
    const Input input = Input::Open((dir / "file.rm").string());
    EXPECT_EQ(Input::Opened(), before + 1);
    EXPECT_GE(input.Descriptor(), 0);
    EXPECT_EQ(input.Path(), (dir / "file.rm").string());
    // The directory does exist, so it shows that existing is not enough to be opened.
    for (const std::string& path : {(dir / "missing.rm").string(), dir.Path().string()}) {
        SCOPED_TRACE(path);
        try {
            (void)Input::Open(path);
            // Unlike FAIL, this does not leave the test, so the second path is still tried.
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_EQ(error.Kind(), realmedia::ErrorKind::FileError);
            EXPECT_NE(std::string(error.what()).find("cannot open \"" + path + "\""),
                      std::string::npos)
                << error.what();
        }
    }
}

} // namespace
