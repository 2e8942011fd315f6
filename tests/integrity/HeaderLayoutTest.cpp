// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"
#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using integrity::Severity;
using rmwriter::RmBuilder;

// Writes small files with unusual header layouts or malformed file information, and holds what the
// check reports against what the header reading really does with the same file. A builder supplies
// a plain two- or four-stream file, each case changes it, and the result goes to a temporary
// directory, where the check and the reader open it separately. The first test compares the
// wording and severity of the finding with the chunks the reader recovers; the second expects the
// reader's own exception text inside the check's error.
std::string Junk() {
    // The size field counts the whole chunk: 4 bytes of id, 4 of size, 2 of the 16-bit field and
    // 10 of filler make 20.
    return rmwriter::ByteWriter().Id("RJMD").BE32(20).BE16(0).Raw(std::string(10, 'j')).Bytes();
}

// The builder starts with streams 0 and 1, so a count of 4 adds copies of stream 0 numbered 2 and
// 3, and a count below 2 removes nothing. The title "T" is the mark by which the test later knows
// that the CONT chunk was read. Packets go to streams 0 and 1 only, at 0, 100, 200 and 300 ms,
// which is why the duration is 300.
RmBuilder Streams(int count) {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.cont->title = "T";
    for (int k = 2; k < count; ++k) {
        rmwriter::MdprFields extra = b.streams[0];
        extra.streamNumber = k;
        b.streams.push_back(extra);
    }
    for (int t = 0; t < 4; ++t) {
        rmwriter::Packet p;
        p.stream = t % 2;
        p.timestamp = t * 100;
        p.payloadBytes = 50;
        p.flags = 0;
        b.packets.push_back(p);
    }
    b.prop.duration = 300;
    return b;
}

// When the chunk walk of the check and the field-by-field header reading of the text report and
// the windows disagree, header-layout says so and says what the report will show. Each case
// also reads the header as the report does, so that the message is held against what it shows.
TEST(HeaderLayout, SaysWhatTheHeaderReadingShows) {
    struct Case {
        const char* name;
        std::function<void(RmBuilder&)> layout;
        // An empty severity also means that the texts in says are not looked at, since there is no
        // message to search.
        std::optional<Severity> severity; // none: no header-layout finding
        std::vector<std::string> says;
        bool contShown;
        int streamsShown; // -1: the reading fails
    };
    // The inner lambda keeps its own copy of the parts because it is called from the case table
    // long after this call has returned.
    const auto order = [](std::vector<std::string> parts) {
        return [parts](RmBuilder& b) { b.headerOrder = parts; };
    };
    // Offset 68 in the second case is where PROP ends: the .RMF chunk takes 18 bytes and PROP 50.
    // A change in the size of either moves it.
    const std::vector<Case> cases = {
        {"sound", [](RmBuilder&) {}, std::nullopt, {}, true, 2},
        {"a chunk right after PROP",
         [](RmBuilder& b) { b.betweenPropAndRest = Junk(); },
         Severity::Warning,
         {"RJMD chunk at offset 68", "show no content description and no streams"},
         false,
         0},
        {"a chunk between CONT and MDPR",
         order({"CONT", Junk(), "MDPR 0", "MDPR 1"}),
         Severity::Warning,
         {"RJMD", "show no streams"},
         true,
         0},
        {"a chunk between MDPR and CONT",
         order({"MDPR 0", "MDPR 1", Junk(), "CONT"}),
         Severity::Warning,
         {"RJMD", "show no content description"},
         false,
         2},
        {"a chunk after both",
         order({"CONT", "MDPR 0", "MDPR 1", Junk()}),
         std::nullopt,
         {},
         true,
         2},
        {"MDPR chunks apart",
         order({"MDPR 0", "CONT", "MDPR 1"}),
         Severity::Warning,
         {"not in a row", "CONT chunk at offset 224 is read as an MDPR chunk",
          "fail with \"Invalid argument: negative length"},
         false,
         -1},
        // The second pass meets the fourth MDPR chunk and reads a group again from there.
        {"four streams, MDPR first",
         [](RmBuilder& b) { b.order = rmwriter::ChunkOrder::MdprFirst; },
         Severity::Warning,
         {"4 of them", "show no content description and only 1 of the 4 streams"},
         false,
         1},
        {"four streams, no CONT",
         [](RmBuilder& b) { b.order = rmwriter::ChunkOrder::NoCont; },
         Severity::Warning,
         {"only 1 of the 4 streams, and 1 stream read from another chunk"},
         false,
         1},
        {"four streams, CONT first",
         [](RmBuilder&) {},
         Severity::Info,
         {"4 MDPR chunks", "first three"},
         true,
         3},
    };
    rmwriter::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream count comes from the case's name: one that begins with "four" gets four
        // streams, any other two. Renaming a case can therefore change the file it tests.
        RmBuilder b = Streams(std::string(c.name).find("four") == 0 ? 4 : 2);
        c.layout(b);
        const auto path = b.WriteTo(dir / "layout.rm");
        const integrity::CheckReport report =
            integrity::CheckFile(realmedia::Input::Open(path.string()));
        const integrity::Finding* finding = integrity_test::Find(report, "header-layout");
        ASSERT_EQ(finding != nullptr, c.severity.has_value()) << integrity_test::Listing(report);
        if (finding != nullptr) {
            EXPECT_EQ(finding->severity, *c.severity);
            for (const std::string& part : c.says) {
                EXPECT_NE(finding->message.find(part), std::string::npos) << finding->message;
            }
        }

        const realmedia::Input input = realmedia::Input::Open(path.string());

        realmedia::FileReader file(input, 4096);
        realmedia::ByteCursor cursor(file);
        // A reading that throws leaves no chunks to compare, so contShown has no effect in such a
        // case.
        if (c.streamsShown < 0) {
            EXPECT_THROW(realmedia::ReadHeaderChunks(cursor), realmedia::Error);
            continue;
        }
        const realmedia::HeaderChunks shown = realmedia::ReadHeaderChunks(cursor);
        EXPECT_EQ(shown.cont.title == "T", c.contShown);
        int streams = 0;
        for (const realmedia::MdprHeader& slot : shown.slots) {
            // Only slots with a RealAudio or RealVideo type count. A slot left empty, or filled
            // from the bytes of another kind of chunk, adds nothing, which is how "four streams,
            // no CONT" comes to 1 although its message also speaks of a stream read from another
            // chunk.
            streams += slot.mimeType.find("x-pn-real") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(streams, c.streamsShown);
    }
}

// A header that the text report cannot read (the analysis fails) is never ok: the check gives
// the same failure as an error, at the MDPR chunk whose lines cannot be made.
TEST(HeaderLayout, AHeaderTheReportCannotReadIsDamaged) {
    // Sets a 16-bit field to 65,535 by writing FF to both of its bytes. The block is taken by
    // value, so both patched cases start from the same intact oneProperty; the position and the
    // byte after it must lie inside the block.
    const auto patched = [](std::string block, std::size_t at) {
        block[at] = '\xFF';
        block[at + 1] = '\xFF';
        return block;
    };
    const std::string oneProperty = rmwriter::FileInfoBlock({{"Title", 2, "Clip"}});
    struct Case {
        const char* name;
        std::string block;
    };
    // The first two blocks announce more than they hold. The third really holds its 65,535
    // properties, so a true count has to fail as well.
    const std::vector<Case> cases = {
        // The count is at bytes 10-11 of a block without streams and rules.
        {"65,535 properties announced, one present", patched(oneProperty, 10)},
        // The first property's value length follows its head (6), name (1 + 5) and type (4).
        {"a value length of 65,535", patched(oneProperty, 12 + 6 + 1 + 5 + 4)},
        {"65,535 properties",
         rmwriter::FileInfoBlock(std::vector<rmwriter::FileInfoProperty>(65535, {"a", 2, ""}))},
    };
    rmwriter::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RmBuilder b = Streams(2);
        rmwriter::MdprFields info;
        info.streamNumber = 2;
        info.mimeType = "logical-fileinfo";
        info.typeSpecific = c.block;
        // Added last, after streams 0 and 1, so that its chunk is the last MDPR chunk of the file;
        // the search for infoAt below depends on that.
        b.streams.push_back(info);
        const std::string path = b.WriteTo(dir / "info.rm").string();

        // Stays empty when ReadHeader does not throw, and the search for the overflow text then
        // fails the test.
        std::string failure;
        try {
            std::string report;
            realmedia::ScanParams params;
            realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);
        } catch (const realmedia::Error& e) {
            failure = e.what();
        }
        ASSERT_NE(failure.find("Overflow: file information"), std::string::npos) << failure;
        std::uint64_t infoAt = 0; // the last MDPR chunk
        const realmedia::Input input = realmedia::Input::Open(path);
        realmedia::FileReader file(input, 4096);
        realmedia::ChunkWalk walk(file);
        while (const auto chunk = walk.Next()) {
            infoAt = chunk->id == realmedia::kMdprId ? chunk->offset : infoAt;
        }

        const integrity::CheckReport report = integrity::CheckFile(realmedia::Input::Open(path));
        EXPECT_EQ(report.verdict, integrity::Verdict::Damaged) << integrity_test::Listing(report);
        const integrity::Finding* finding = integrity_test::Find(report, "header-unreadable");
        ASSERT_NE(finding, nullptr) << integrity_test::Listing(report);
        EXPECT_EQ(finding->severity, Severity::Error);
        EXPECT_EQ(finding->offset, infoAt);
        // The expected text is the one just caught from the reader, in quotes, so the check must
        // repeat it word for word.
        EXPECT_NE(finding->message.find("\"" + failure + "\""), std::string::npos)
            << finding->message;
    }
}

} // namespace
