// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the check over the sample files whose first four bytes are .RMF, whatever their extension,
// and expects the Damaged verdict for exactly two file names. Those two must also give the finding
// that fits their damage, and in the others the packets found must equal the packets declared.
bool BeginsWithRmf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && std::string(magic, 4) == ".RMF";
}

// Files that play give no error; the two that really are damaged do.
TEST(CheckSamples, NoFalseErrors) {
    // Stops here if the directory is missing, as the iterator below would throw.
    ASSERT_TRUE(fs::is_directory(KORVANE_SAMPLES_DIR)) << KORVANE_SAMPLES_DIR;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(KORVANE_SAMPLES_DIR)) {
        if (!entry.is_regular_file() || !BeginsWithRmf(entry.path())) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const integrity::CheckReport report =
            integrity::CheckFile(realmedia::Input::Open(entry.path().string()));
        // A new damaged sample has to be named here, or the test fails on it.
        const bool damaged = name == "exiftool_Real.rm" || name == "mimetype_rmvb.rmvb";
        EXPECT_EQ(report.verdict == integrity::Verdict::Damaged, damaged)
            << integrity_test::Listing(report);
        if (name == "exiftool_Real.rm") {
            EXPECT_NE(integrity_test::Find(report, "data-missing"), nullptr);
        }
        if (name == "mimetype_rmvb.rmvb") {
            EXPECT_NE(integrity_test::Find(report, "truncated"), nullptr);
        }
        if (!damaged) {
            EXPECT_EQ(report.packetsFound, report.packetsDeclared);
        }
        ++checked;
    }
    // Without this, a directory with no matching file would pass.
    EXPECT_GT(checked, 0);
}

} // namespace
