// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/Repair.h"
#include "CopyLayout.h"
#include "ProbeErrors.h"
#include "analysis/StopRequest.h"
#include "integrity/Check.h"
#include "realmedia/Error.h"
#include "realmedia/FormatWriter.h"
#include "repair/CopyTarget.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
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
    std::vector<std::string> changed;     // as ChangeName names them, in file order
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
    const auto garbage = [&](std::size_t packet) {
        return [&at, packet](RmBuilder&, std::string& bytes) {
            bytes.replace(at[packet], 12, 12, '\xFF');
        };
    };
    // The clip has no index: every copy gains one, two INDX chunks at a new index offset.
    const std::vector<std::string> index = {"PROP.index_offset", "INDX0.entries", "INDX1.entries"};
    const auto with = [&index](std::vector<std::string> prop, std::vector<std::string> rest) {
        std::vector<std::string> all = std::move(prop);
        all.insert(all.end(), index.begin(), index.begin() + 1);
        all.insert(all.end(), rest.begin(), rest.end());
        all.insert(all.end(), index.begin() + 1, index.end());
        return all; // the header's fields, the DATA head's, then the index
    };
    // The cut copies drop packets: the durations follow the kept ones.
    const std::vector<std::string> cutMdpr = {"MDPR0.duration", "MDPR1.duration", "DATA.size",
                                              "DATA.num_packets"};
    const std::vector<Damage> cases = {
        // Only the index is missing: the streams' durations (61 s, longer than the file's 5 s)
        // stay as the producer wrote them.
        {"no index", {}, 150, 10, {}, index},
        {"cut inside packet 90",
         cut(at[90] + 100),
         90,
         6,
         {},
         with({"PROP.num_packets", "PROP.duration"}, cutMdpr)},
        // The last kept packet at 3000 ms lies within the check's 2 s of the 5 s announced.
        {"cut inside the head of packet 91",
         cut(at[91] + 5),
         91,
         7,
         {},
         with({"PROP.num_packets"}, cutMdpr)},
        {"cut after packet 59",
         cut(at[60]),
         60,
         4,
         {},
         with({"PROP.num_packets", "PROP.duration"}, cutMdpr)},
        {"garbage over the head of packet 61",
         garbage(61),
         149,
         10,
         {61},
         with({"PROP.num_packets"},
              {"MDPR0.duration", "MDPR1.duration", "DATA.size", "DATA.num_packets"})},
        {"a wrong packet count",
         indexed([](RmBuilder& b) { b.data.numPackets = 160; }),
         150,
         10,
         {},
         {"DATA.num_packets", "INDX0.entries", "INDX1.entries"}},
        {"a wrong index offset",
         indexed([](RmBuilder& b) { b.prop.indexOffset += 1; }),
         150,
         10,
         {},
         index},
        {"a wrong index entry",
         indexed([](RmBuilder& b) { b.afterData[20 + 14 + 5] ^= 0x01; }),
         150,
         10,
         {},
         {"INDX0.entries", "INDX1.entries"}},
        {"a duration far too long, and a damaged packet",
         [&](RmBuilder& b, std::string& bytes) {
             b.AddIndex();
             b.prop.duration = 60000;
             bytes = b.Build();
             garbage(61)(b, bytes);
         },
         149,
         10,
         {61},
         with({"PROP.num_packets", "PROP.duration"}, cutMdpr)},
        // The maximum packet sizes rise to the largest kept packet; the average ones stay.
        {"packets above their maximum size, cut",
         [&](RmBuilder& b, std::string& bytes) {
             b.prop.maxPacketSize = 900;
             b.streams[1].maxPacketSize = 900;
             bytes = b.Build();
             bytes.resize(at[60]);
         },
         60,
         4,
         {},
         with({"PROP.max_packet_size", "PROP.num_packets", "PROP.duration"},
              {"MDPR0.duration", "MDPR1.max_packet_size", "MDPR1.duration", "DATA.size",
               "DATA.num_packets"})},
        // The file header counted both DATA chunks; the copy has one.
        {"two chained DATA chunks, counted, no index",
         [](RmBuilder& b, std::string& bytes) {
             b.dataBreaks = {70};
             bytes = b.Build();
             realmedia::PutField(bytes, 0, realmedia::field::kNumHeaders, 7);
         },
         150,
         10,
         {},
         {".RMF.num_headers", "PROP.index_offset", "DATA.size", "DATA.num_packets",
          "DATA.next_data", "INDX0.entries", "INDX1.entries"}},
        {"no index, metadata at the end",
         [](RmBuilder& b, std::string& bytes) {
             b.afterData = Metadata();
             bytes = b.Build();
         },
         150,
         10,
         {},
         index,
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
        // Only what is wrong for the copy changes, and every change is listed.
        std::vector<std::string> changed;
        for (const realmedia::FieldChange& change : report.figures.changes) {
            changed.push_back(repair_test::ChangeName(change));
        }
        EXPECT_EQ(changed, c.changed);
        repair_test::ExpectOnlyListedChanges(bytes, copy, layout.dataAt, report.figures.changes);
        // A duration that follows the kept packets never ends before the last of them (of the
        // file, of the stream).
        std::map<std::optional<std::uint16_t>, std::int64_t> last;
        for (const repair_test::CopiedPacket& p : layout.packets) {
            last[std::nullopt] = std::max<std::int64_t>(last[std::nullopt], p.timestamp);
            last[p.stream] = std::max<std::int64_t>(last[p.stream], p.timestamp);
        }
        for (const realmedia::FieldChange& change : report.figures.changes) {
            if (change.field == std::string("duration")) {
                EXPECT_GE(*change.after, last[change.stream]) << repair_test::ChangeName(change);
            }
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

    // A wrong duration alone: no packet is dropped, so a copy would not change it.
    RmBuilder longer = whole;
    longer.prop.duration = 60000;
    longer.WriteTo(dir / "longer.rm");

    const auto nothing = repair::RepairFile(realmedia::Input::Open((dir / "whole.rm").string()),
                                            (dir / "out").string(), "whole.rm");
    EXPECT_EQ(nothing.outcome, Outcome::NothingToRepair);
    const auto left = repair::RepairFile(realmedia::Input::Open((dir / "longer.rm").string()),
                                         (dir / "out").string(), "longer.rm");
    EXPECT_EQ(left.outcome, Outcome::NothingToRepair);
    EXPECT_EQ(left.left, std::vector<std::string>{"duration-mismatch"});
    // No whole packet survives: a copy would play nothing, so none is written.
    const std::uint64_t first = Clip().PacketOffsets()[0];
    for (const std::uint64_t size : {first, first + 5, first + 100}) {
        RmBuilder empty = Clip();
        empty.truncateAt = size;
        empty.WriteTo(dir / "empty.rm");
        const auto none = repair::RepairFile(realmedia::Input::Open((dir / "empty.rm").string()),
                                             (dir / "out").string(), "empty.rm");
        EXPECT_EQ(none.outcome, Outcome::CannotRepair) << size;
        EXPECT_EQ(none.reason, "no whole packet is left: a copy would play nothing") << size;
    }
    const auto cannot = repair::RepairFile(realmedia::Input::Open((dir / "cut.rm").string()),
                                           (dir / "out").string(), "cut.rm");
    EXPECT_EQ(cannot.outcome, Outcome::CannotRepair);
    EXPECT_NE(cannot.reason.find("ends inside the PROP chunk"), std::string::npos) << cannot.reason;
    EXPECT_FALSE(fs::exists(dir / "out"));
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
