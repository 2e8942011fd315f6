// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/Repair.h"
#include "CopyLayout.h"
#include "ProbeErrors.h"
#include "analysis/StopRequest.h"
#include "integrity/Check.h"
#include "realmedia/Error.h"
#include "repair/CopyTarget.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

using repair_test::ProbeErrors;

namespace fs = std::filesystem;
using repair::Outcome;
using rmwriter::RmBuilder;
using rmwriter::TempDir;

// Five seconds: a 1000-byte video packet every 40 ms (a keyframe every 500 ms) and a 300-byte
// audio keyframe every 200 ms after the video packet of its time. Packet 6k is the video packet
// at 200k ms, 6k + 1 the audio packet at 200k + 5 ms. 150 packets; the index has 5 entries per
// stream.
RmBuilder Clip() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.prop.duration = 5000;
    for (std::int32_t t = 0; t < 5000; t += 40) {
        b.packets.push_back({1, t, 988, std::nullopt, 0, std::uint8_t(t % 500 == 0 ? 2 : 0)});
        if (t % 200 == 0) {
            b.packets.push_back({0, t + 5, 288, std::nullopt, 0, std::uint8_t(2)});
        }
    }
    return b;
}

// A metadata section closed by its footer, and an ID3v1 tag.
std::string Metadata() {
    rmwriter::MetadataProperty track{"Track", 9, "", {}};
    track.children = {{"Title", 1, "Song", {}}};
    return rmwriter::MetadataChunk({"", 9, std::string(1, '\0'), {track}}) +
           rmwriter::Id3v1Tag("Title", "Artist", "Album", "2001", "Comment", 2, 17);
}

bool Mended(const integrity::CheckReport& report) {
    return std::none_of(report.findings.begin(), report.findings.end(), [](const auto& f) {
        return f.severity != integrity::Severity::Info && repair::Mends(f.code);
    });
}

struct Damage {
    const char* name;
    std::function<void(RmBuilder&, std::string& bytes)> make;
    std::size_t kept;
    std::size_t entries;
    std::set<std::size_t> damagedPackets; // dropped though whole
    std::size_t tail = 0;                 // metadata bytes at the end, kept
};

TEST(Repair, DamagedFilesGiveWholeIndexedCopies) {
    const RmBuilder clip = Clip();
    const std::vector<std::uint64_t> at = clip.PacketOffsets();
    const auto cut = [](std::uint64_t size) {
        return [size](RmBuilder&, std::string& bytes) { bytes.resize(size); };
    };
    const auto indexed = [](const std::function<void(RmBuilder&)>& change) {
        return [change](RmBuilder& b, std::string& bytes) {
            b.AddIndex();
            change(b);
            bytes = b.Build();
        };
    };
    const std::vector<Damage> cases = {
        {"no index", {}, 150, 10, {}},
        {"cut inside packet 90", cut(at[90] + 100), 90, 6, {}},
        {"cut inside the head of packet 91", cut(at[91] + 5), 91, 7, {}},
        {"cut after packet 59", cut(at[60]), 60, 4, {}},
        {"cut after the DATA chunk's head", cut(at[0]), 0, 0, {}},
        {"garbage over the head of packet 61",
         [&](RmBuilder&, std::string& bytes) { bytes.replace(at[61], 12, 12, '\xFF'); },
         149,
         10,
         {61}},
        {"a wrong packet count",
         indexed([](RmBuilder& b) { b.data.numPackets = 160; }),
         150,
         10,
         {}},
        {"a wrong index offset",
         indexed([](RmBuilder& b) { b.prop.indexOffset += 1; }),
         150,
         10,
         {}},
        {"a wrong index entry",
         indexed([](RmBuilder& b) { b.afterData[20 + 14 + 5] ^= 0x01; }),
         150,
         10,
         {}},
        {"a duration far too long",
         indexed([](RmBuilder& b) { b.prop.duration = 60000; }),
         150,
         10,
         {}},
        {"two chained DATA chunks, no index",
         [](RmBuilder& b, std::string& bytes) {
             b.dataBreaks = {70};
             bytes = b.Build();
         },
         150,
         10,
         {}},
        {"no index, metadata at the end",
         [](RmBuilder& b, std::string& bytes) {
             b.afterData = Metadata();
             bytes = b.Build();
         },
         150,
         10,
         {},
         Metadata().size()},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RmBuilder b = clip;
        std::string bytes = b.Build();
        if (c.make) {
            c.make(b, bytes);
        }
        rmwriter::WriteFileBytes(dir / "clip.rm", bytes);
        const repair::RepairReport report = repair::RepairFile(
            realmedia::Input::Open((dir / "clip.rm").string()), (dir / "out").string(), "clip.rm");
        ASSERT_EQ(report.outcome, Outcome::Repaired) << report.reason;
        EXPECT_EQ(rmwriter::ReadFileBytes(dir / "clip.rm"), bytes) << "the original is unchanged";
        EXPECT_EQ(report.written, (dir / "out" / "clip.rm").string());
        ASSERT_TRUE(report.after);
        EXPECT_TRUE(Mended(*report.after));

        const std::string copy = rmwriter::ReadFileBytes(dir / "out" / "clip.rm");
        const repair_test::CopyLayout layout = repair_test::ReadCopy(copy, c.tail);
        EXPECT_EQ(layout.packets.size(), c.kept);
        EXPECT_EQ(report.figures.packetsKept, static_cast<std::int64_t>(c.kept));
        EXPECT_EQ(layout.indexEntries, c.entries);
        EXPECT_EQ(report.figures.indexEntries, static_cast<std::int64_t>(c.entries));
        // The original's whole packets, byte for byte, less the damaged ones.
        const std::string built = b.Build();
        std::string expected;
        const std::vector<std::uint64_t> placed = b.PacketOffsets();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Every packet of the clip has a 12-byte head.
            const std::uint64_t end =
                placed[i] + 12 + static_cast<std::uint64_t>(b.packets[i].payloadBytes);
            if (end <= bytes.size() && c.damagedPackets.count(i) == 0) {
                expected += built.substr(placed[i], end - placed[i]);
            }
        }
        EXPECT_EQ(layout.packetBytes, expected);
        EXPECT_EQ(copy.substr(copy.size() - c.tail), Metadata().substr(0, c.tail));
        for (const std::uint32_t duration : layout.mdprDurations) {
            EXPECT_LE(duration, layout.propDuration);
        }
        EXPECT_EQ(fs::directory_iterator(dir / "out")->path().filename(), "clip.rm")
            << "only the copy is left in the folder";
        // ffprobe reads the copy without an error it did not give for the original.
        if (const auto after = ProbeErrors(dir / "out" / "clip.rm")) {
            const std::set<std::string> before = *ProbeErrors(dir / "clip.rm");
            for (const std::string& error : *after) {
                EXPECT_EQ(before.count(error), 1u) << error;
            }
        }
        // The same bytes in memory give the same copy.
        const repair::RepairReport fromMemory =
            repair::RepairFile(realmedia::Input::Holding({bytes.begin(), bytes.end()}, "clip.rm"),
                               (dir / "memory").string(), "clip.rm");
        ASSERT_EQ(fromMemory.outcome, Outcome::Repaired) << fromMemory.reason;
        EXPECT_EQ(rmwriter::ReadFileBytes(dir / "memory" / "clip.rm"), copy);
    }
}

TEST(Repair, DurationAndDroppedRangesAreReported) {
    TempDir dir;
    RmBuilder b = Clip();
    b.AddIndex();
    b.prop.duration = 60000;
    std::string bytes = b.Build();
    const std::uint64_t head = b.PacketOffsets()[61];
    bytes.replace(head, 12, 12, '\xFF');
    rmwriter::WriteFileBytes(dir / "clip.rm", bytes);
    const repair::RepairReport report =
        repair::RepairFile(realmedia::Input::Open((dir / "clip.rm").string()),
                           dir.Path().string() + "/out", "clip.rm");
    ASSERT_EQ(report.outcome, Outcome::Repaired);
    // The last video packet at 4960 ms and the video stream's step of 40 ms.
    EXPECT_EQ(report.figures.durationBefore, 60000);
    EXPECT_EQ(report.figures.durationAfter, 5000);
    EXPECT_EQ(report.figures.rangesDropped, 1);
    EXPECT_EQ(report.figures.bytesDropped, 300u);
    ASSERT_EQ(report.figures.rangesListed.size(), 1u);
    EXPECT_EQ(report.figures.rangesListed[0].from, head);
    EXPECT_EQ(report.figures.rangesListed[0].to, head + 300);
}

TEST(Repair, LeavesWholeFilesAndUnreadableHeadersAlone) {
    TempDir dir;
    RmBuilder whole = Clip();
    whole.AddIndex();
    whole.WriteTo(dir / "whole.rm");
    RmBuilder cutHeader = Clip();
    cutHeader.truncateAt = 40; // inside PROP
    cutHeader.WriteTo(dir / "cut.rm");

    const auto nothing = repair::RepairFile(realmedia::Input::Open((dir / "whole.rm").string()),
                                            (dir / "out").string(), "whole.rm");
    EXPECT_EQ(nothing.outcome, Outcome::NothingToRepair);
    const auto cannot = repair::RepairFile(realmedia::Input::Open((dir / "cut.rm").string()),
                                           (dir / "out").string(), "cut.rm");
    EXPECT_EQ(cannot.outcome, Outcome::CannotRepair);
    EXPECT_NE(cannot.reason.find("ends inside the PROP chunk"), std::string::npos) << cannot.reason;
    EXPECT_FALSE(fs::exists(dir / "out" / "whole.rm"));
    EXPECT_FALSE(fs::exists(dir / "out" / "cut.rm"));
    // A FIFO is no file: an error at once, without waiting for a writer.
    ASSERT_EQ(::mkfifo((dir / "fifo.rm").c_str(), 0600), 0);
    EXPECT_THROW(repair::RepairFile(realmedia::Input::Open((dir / "fifo.rm").string()),
                                    (dir / "out").string(), "fifo.rm"),
                 realmedia::Error);
}

// A copy never replaces a file: not the original (its own folder, or a link to it), not any
// other file; and never leaves DIR.
TEST(Repair, NeverWritesOverAFileNorOutsideItsFolder) {
    TempDir dir;
    const std::string bytes = Clip().Build(); // no index: a copy is due
    rmwriter::WriteFileBytes(dir / "clip.rm", bytes);
    fs::create_directory(dir / "out");
    rmwriter::WriteFileBytes(dir / "out" / "taken.rm", "mine");
    fs::create_symlink(dir / "clip.rm", dir / "out" / "link.rm");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "sub");

    const std::string clip = (dir / "clip.rm").string();
    const auto refused = [&](const std::string& folder, const std::string& name,
                             const std::string& text) {
        SCOPED_TRACE(folder + " " + name);
        try {
            repair::RepairFile(realmedia::Input::Open(clip), folder, name);
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
    };
    refused(dir.Path().string(), "clip.rm", "itself; a copy is never written over its original");
    refused((dir / "out").string(), "link.rm", "itself");
    refused((dir / "out").string(), "taken.rm", "exists; it is left as it is");
    refused((dir / "out").string(), "sub/clip.rm", "cannot open the folder");
    refused((dir / "out").string(), "../clip.rm", "would lead out of");
    refused((dir / "out").string(), "/tmp/clip.rm", "would lead out of");

    EXPECT_EQ(rmwriter::ReadFileBytes(dir / "clip.rm"), bytes);
    EXPECT_EQ(rmwriter::ReadFileBytes(dir / "out" / "taken.rm"), "mine");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"taken.rm", "link.rm", "sub"}));

    // Folders of the name are created below DIR, and the copy lands there.
    const auto report =
        repair::RepairFile(realmedia::Input::Open(clip), (dir / "out").string(), "a/b/clip.rm");
    EXPECT_EQ(report.outcome, Outcome::Repaired);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "a" / "b" / "clip.rm"));
    // A name of 250 bytes: the temporary name beside it must fit the folder's limit too.
    const std::string longName = std::string(247, 'n') + ".rm";
    EXPECT_EQ(
        repair::RepairFile(realmedia::Input::Open(clip), (dir / "out").string(), longName).outcome,
        Outcome::Repaired);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / longName));
}

// A stop request (SIGINT, SIGTERM) gives the copy up: nothing stays in DIR. The request lasts
// for the whole process, so the repair runs in a child of its own.
TEST(RepairDeathTest, AStopRequestLeavesNothingInTheFolder) {
    TempDir dir;
    Clip().WriteTo(dir / "clip.rm"); // no index: a copy is due
    EXPECT_EXIT(
        {
            analysis::RequestStop(130);
            try {
                repair::RepairFile(realmedia::Input::Open((dir / "clip.rm").string()),
                                   (dir / "out").string(), "a/clip.rm");
            } catch (const realmedia::Error& error) {
                std::exit(std::string(error.what()).find("interrupted") != std::string::npos ? 0
                                                                                             : 1);
            }
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
}

TEST(Repair, NamesThatStayInside) {
    for (const char* name : {"clip.rm", "a/b.rm", ".hidden.rm", "a..b.rm"}) {
        EXPECT_TRUE(repair::StaysInside(name)) << name;
    }
    for (const char* name : {"", "/abs.rm", "../x.rm", "a/../x.rm", "a//x.rm", "./x.rm", "a/"}) {
        EXPECT_FALSE(repair::StaysInside(name)) << name;
    }
}

} // namespace
