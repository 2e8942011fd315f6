// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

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

// Every packet the walk of a file finds.
class PacketList : public integrity::PacketVisitor {
public:
    void DataChunk(std::uint64_t) override {}
    void Packet(const realmedia::PacketHead& head) override { packets.push_back(head); }
    void Damaged(std::uint64_t, std::uint64_t) override {}
    std::vector<realmedia::PacketHead> packets;
};

// The file ffmpeg wrote, whole, with a zeroed stretch, cut, or zeroed to its end as a partial
// download is: a stretch plays on as a gap (ffmpeg's 8 bytes of zero padding at the end being no
// cut head), and only a file that stops early is playable to a time.
TEST(CheckSamples, AnFfmpegFileWithAZeroedStretchPlaysToTheEndWithAGap) {
    const fs::path path = fs::path(KORVANE_SAMPLES_DIR) / "ffmpeg_rv20_ac3_10s.rm";
    std::ifstream in(path, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(whole.size(), 100000U) << path;
    PacketList list;
    const integrity::CheckReport wholeReport =
        integrity::CheckFile(realmedia::Input::Open(path.string()), &list);
    ASSERT_TRUE(wholeReport.playsToEnd);
    ASSERT_EQ(wholeReport.gapCount, 0);
    const std::int64_t lastMs = list.packets.back().timestamp;
    ASSERT_EQ(wholeReport.playableMs, lastMs);

    const std::size_t from = whole.size() / 2;
    const std::size_t to = from + 20000;
    // The gap runs from the last packet whose head lies before the stretch to the first packet
    // after it.
    std::int64_t gapFrom = 0;
    std::int64_t gapTo = 0;
    for (const realmedia::PacketHead& head : list.packets) {
        if (head.offset + 12 <= from) {
            gapFrom = head.timestamp;
        } else if (head.offset >= to) {
            gapTo = head.timestamp;
            break;
        }
    }
    std::string zeroed = whole;
    zeroed.replace(from, to - from, std::string(to - from, '\0'));
    struct Case {
        const char* name;
        std::string bytes;
        bool toEnd;
        std::int64_t gaps;
        const char* last; // the code of the last finding that is not index-missing
    };
    const std::vector<Case> cases = {
        {"zeroed stretch", zeroed, true, 1, "data-size"},
        {"zeroed stretch, then cut", zeroed.substr(0, whole.size() * 8 / 10), false, 1,
         "truncated"},
        {"zeroed to the end", whole.substr(0, from) + std::string(whole.size() - from, '\0'), false,
         0, "bad-packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const integrity::CheckReport report = integrity_test::CheckBytes(c.bytes);
        EXPECT_EQ(report.verdict, integrity::Verdict::Damaged);
        const auto it = std::find_if(
            report.findings.rbegin(), report.findings.rend(),
            [](const integrity::Finding& f) { return f.code != integrity::Code::IndexMissing; });
        ASSERT_NE(it, report.findings.rend());
        EXPECT_EQ(integrity::CodeName(it->code), c.last) << integrity_test::Listing(report);
        EXPECT_EQ(report.playsToEnd, c.toEnd);
        ASSERT_EQ(report.gapCount, c.gaps);
        if (c.gaps > 0) {
            EXPECT_EQ(report.gaps[0].fromMs, gapFrom);
            EXPECT_EQ(report.gaps[0].toMs, gapTo);
            EXPECT_EQ(report.gapMs, gapTo - gapFrom);
        }
        if (c.toEnd) {
            EXPECT_EQ(report.playableMs, lastMs);
        } else {
            EXPECT_LT(report.playableMs, lastMs);
            EXPECT_GE(report.playableMs, c.gaps > 0 ? gapTo : 0);
        }
    }
}

} // namespace
