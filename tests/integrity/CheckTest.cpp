// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"
#include "integrity/Findings.h"
#include "integrity/StreamTally.h"
#include "realmedia/Error.h"
#include "rmwriter/RmWriter.h"
#include "tests/integrity/CheckTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

using integrity::CheckReport;
using integrity::Severity;
using integrity::Verdict;
using integrity_test::CheckBytes;
using integrity_test::Clip;
using integrity_test::Codes;
using integrity_test::Find;
using integrity_test::Listing;
using rmwriter::RmBuilder;

// The packet count of Clip(), which the expectations below are derived from: a test that loses one
// packet expects 89. The clip's size is also written out as plain numbers elsewhere, as in the "of
// 90 packets present" message and the packet indexes of the damaged ranges, so a change of the
// clip has to reach those too.
constexpr std::int64_t kClipPackets = 90;

// Walks forward from the given index to a packet with no flags set and may return that index
// itself. There is no end check, so the caller must pass an index that has an unflagged packet at
// or behind it. Damaging such a packet leaves the flagged ones, and with them the keyframes, in
// place.
std::size_t FirstPlainPacket(const RmBuilder& b, std::size_t from) {
    while (b.packets[from].flags.value_or(0) != 0) {
        ++from;
    }
    return from;
}

// Counts from the first packet's head to the end of the last packet, without the 18-byte head of
// the DATA chunk. A correct DATA size is therefore 18 plus this value, which is how the size cases
// build theirs.
std::int64_t AllPacketBytes(const RmBuilder& b) {
    return static_cast<std::int64_t>(b.PacketsEnd() - b.PacketOffsets()[0]);
}

// The clip with its video index entries changed by edit.
std::string WithVideoIndex(RmBuilder b,
                           const std::function<void(std::vector<rmwriter::IndexEntry>&)>& edit) {
    // Both entry lists are made from the untouched packets, and only the video list goes through
    // edit, so a finding can come from nothing but the edited entries.
    const auto audio = b.KeyframeEntries(0);
    auto video = b.KeyframeEntries(1);
    edit(video);
    const auto first = static_cast<std::int64_t>(b.PacketsEnd());
    // The audio chunk names the file offset of the video chunk behind it: an INDX head takes 20
    // bytes and an entry 14, so 3 audio entries would put the video chunk 20 + 42 = 62 bytes after
    // the packets. The video chunk's 0 ends the chain.
    b.afterData = rmwriter::IndexChunk(0, audio, first + 20 + 14 * static_cast<int>(audio.size())) +
                  rmwriter::IndexChunk(1, video, 0);
    return b.Build();
}

// Drops the INDX chunks and the offset in the properties chunk together. With only one of them
// changed the check would report index-offset instead, as the two index offset cases below expect.
std::string NoIndex(RmBuilder b) {
    b.afterData.clear();
    b.prop.indexOffset = 0;
    return b.Build();
}

// The size field of the first INDX chunk replaced.
std::string IndexSize(const RmBuilder& b, std::int64_t size) {
    // The size field is the 4 bytes after the chunk's name. It is overwritten in the finished
    // bytes with the same length, so nothing moves and the rest of the file still fits. The first
    // INDX chunk must follow the packets directly, as PacketsEnd() is taken for its start.
    std::string bytes = b.Build();
    bytes.replace(b.PacketsEnd() + 4, 4, rmwriter::Int32Bytes(size));
    return bytes;
}

TEST(Check, AWholeClipIsOkWithoutFindings) {
    const CheckReport report = CheckBytes(Clip().Build());
    EXPECT_EQ(report.verdict, Verdict::Ok) << Listing(report);
    EXPECT_TRUE(report.findings.empty()) << Listing(report);
    EXPECT_EQ(report.packetsFound, kClipPackets);
    EXPECT_EQ(report.packetsDeclared, kClipPackets);
    EXPECT_EQ(report.playableMs, 2960);
}

// One fault at a time: exactly the findings it should give, and the verdict.
TEST(Check, EachFaultGivesItsFinding) {
    // The codes are compared as a list, so their order and their repeats count, not just which
    // ones appear. The severity belongs to the first finding alone and can be milder than the
    // verdict, which a later finding may raise.
    struct Case {
        const char* name;
        std::function<std::string(RmBuilder)> make;
        std::vector<std::string> codes;
        Severity severity; // of the first finding
        Verdict verdict;
    };
    // Turns a change of the builder into a function that applies it and then builds the bytes. The
    // change is captured by value because the returned function is kept in the table and runs long
    // after this call has ended. Cases that alter the finished bytes are written out without it.
    const auto edit = [](std::function<void(RmBuilder&)> change) {
        return [change](RmBuilder b) {
            change(b);
            return b.Build();
        };
    };
    // Byte strings that hold zeros are given with their length, since a string made from a bare
    // literal would end at its first zero byte.
    const std::vector<Case> cases = {
        {"not RealMedia",
         [](RmBuilder) { return std::string("RIFF\x10\0\0\0WAVEfmt ", 16); },
         {"not-realmedia"},
         Severity::Error,
         Verdict::Damaged},
        {"cut in the properties chunk",
         edit([](RmBuilder& b) { b.truncateAt = 40; }),
         {"header-truncated"},
         Severity::Error,
         Verdict::Damaged},
        {"no DATA chunk",
         [](RmBuilder b) { return b.Build().substr(0, b.PacketOffsets()[0] - 18); },
         {"data-missing"},
         Severity::Error,
         Verdict::Damaged},
        {"no properties chunk",
         [](RmBuilder b) { return b.Build().replace(18, 4, "PRQP"); },
         {"properties-missing", "index-offset"},
         Severity::Error,
         Verdict::Damaged},
        {"data offset wrong",
         edit([](RmBuilder& b) { b.prop.dataOffset = 5; }),
         {"data-offset"},
         Severity::Warning,
         Verdict::Warnings},
        {"chunk with a size below its head",
         edit([](RmBuilder& b) {
             // A chunk's name, size and version take 10 bytes, so a size of 4 cannot even cover
             // them, and the walk has no way to step to the next chunk. That is why
             // streams-missing is expected as well: the MDPR chunks lie behind this one.
             b.betweenPropAndRest = "JUNK" + rmwriter::Int32Bytes(4) + std::string(2, '\0');
             // The 10 inserted bytes push the packets back. Without a fresh index the entries
             // would hold the old offsets and add findings of their own.
             b.AddIndex();
         }),
         {"chunk-size", "streams-missing"},
         Severity::Warning,
         Verdict::Warnings},
        {"CONT size running into the DATA chunk",
         [](RmBuilder b) {
             // The MDPR chunks come before CONT here, so the oversized CONT chunk hides no stream
             // and chunk-size is the only finding.
             b.order = rmwriter::ChunkOrder::MdprFirst;
             b.AddIndex();
             std::string bytes = b.Build();
             bytes.replace(bytes.find("CONT") + 4, 4, rmwriter::Int32Bytes(400));
             return bytes;
         },
         {"chunk-size"},
         Severity::Warning,
         Verdict::Warnings},
        {"no MDPR chunk",
         [](RmBuilder b) {
             // Without the MDPR chunks the packets move towards the start of the file, so the
             // clip's old index entries would no longer fit. The index is dropped instead, which
             // accounts for the index-missing findings.
             b.streams.clear();
             return NoIndex(b);
         },
         {"streams-missing", "index-missing", "index-missing"},
         Severity::Warning,
         Verdict::Warnings},
        {"properties count",
         edit([](RmBuilder& b) { b.prop.numPackets = 95; }),
         {"packet-count"},
         Severity::Warning,
         Verdict::Warnings},
        {"DATA count beyond its packets",
         edit([](RmBuilder& b) { b.data.numPackets = 95; }),
         {"packet-count", "packet-count"},
         Severity::Warning,
         Verdict::Warnings},
        {"DATA count beyond its packets, no index",
         [](RmBuilder b) {
             b.data.numPackets = 95;
             b.afterData.clear();
             b.prop.indexOffset = 0;
             // The properties chunk is held at the true count while the DATA chunk claims 95. That
             // still gives two packet-count findings, where a wrong count in the properties chunk
             // alone gives one.
             b.prop.numPackets = 90;
             return b.Build();
         },
         {"packet-count", "packet-count", "index-missing", "index-missing"},
         Severity::Warning,
         Verdict::Warnings},
        {"DATA size too large",
         edit([](RmBuilder& b) { b.data.size = 18 + AllPacketBytes(b) + 100; }),
         {"data-size"},
         Severity::Warning,
         Verdict::Warnings},
        {"DATA size too small",
         edit([](RmBuilder& b) { b.data.size = 18 + AllPacketBytes(b) - 50; }),
         {"data-size"},
         Severity::Warning,
         Verdict::Warnings},
        {"DATA size below its head",
         edit([](RmBuilder& b) { b.data.size = 5; }),
         {"data-size"},
         Severity::Warning,
         Verdict::Warnings},
        {"as ffmpeg's muxer writes",
         [](RmBuilder b) {
             // The true size is 18 plus the packets, so this one reaches 18 bytes past the last
             // packet, while only 8 zero bytes follow: it ends 10 bytes beyond the file. The
             // data-size finding for it is only Info, and the verdict of Warnings comes from the
             // missing index.
             b.data.size = 18 + AllPacketBytes(b) + 18;
             b.afterData = std::string(8, '\0');
             b.prop.indexOffset = 0;
             return b.Build();
         },
         {"data-size", "index-missing", "index-missing"},
         Severity::Info,
         Verdict::Warnings},
        {"DATA chain to nowhere",
         edit([](RmBuilder& b) { b.data.nextData = 7; }),
         {"data-next"},
         Severity::Warning,
         Verdict::Warnings},
        {"object version 7",
         edit([](RmBuilder& b) { b.packets[FirstPlainPacket(b, 10)].objectVersion = 7; }),
         {"bad-packet"},
         Severity::Error,
         Verdict::Damaged},
        {"length shorter than the head",
         edit([](RmBuilder& b) { b.packets[FirstPlainPacket(b, 10)].sizeField = 4; }),
         {"bad-packet"},
         Severity::Error,
         Verdict::Damaged},
        {"undeclared stream",
         edit([](RmBuilder& b) { b.packets[FirstPlainPacket(b, 10)].stream = 9; }),
         {"bad-packet"},
         Severity::Error,
         Verdict::Damaged},
        {"timestamps backwards",
         edit([](RmBuilder& b) {
             // Exchanging two timestamps leaves offsets, lengths and the packet count as they
             // were, so only the order in time is at fault. Looking up the packet twice gives the
             // same index, as the swap does not touch the flags.
             std::swap(b.packets[FirstPlainPacket(b, 10)].timestamp,
                       b.packets[FirstPlainPacket(b, 10) + 2].timestamp);
         }),
         {"timestamp-backwards"},
         Severity::Warning,
         Verdict::Warnings},
        {"duration",
         edit([](RmBuilder& b) { b.prop.duration = 60000; }),
         {"duration-mismatch"},
         Severity::Warning,
         Verdict::Warnings},
        {"window bitrate",
         edit([](RmBuilder& b) { b.streams[1].maxBitRate = 20000; }),
         {"bitrate-exceeded"},
         Severity::Warning,
         Verdict::Warnings},
        {"packet size",
         edit([](RmBuilder& b) { b.streams[1].maxPacketSize = 299; }),
         {"bitrate-exceeded"},
         Severity::Warning,
         Verdict::Warnings},
        {"no index",
         [](RmBuilder b) { return NoIndex(b); },
         {"index-missing", "index-missing"},
         Severity::Warning,
         Verdict::Warnings},
        {"index offset wrong",
         edit([](RmBuilder& b) { b.prop.indexOffset = 5; }),
         {"index-offset"},
         Severity::Warning,
         Verdict::Warnings},
        {"index offset 0 with an index",
         edit([](RmBuilder& b) { b.prop.indexOffset = 0; }),
         {"index-offset"},
         Severity::Warning,
         Verdict::Warnings},
        {"INDX size 20 before its entries",
         [](RmBuilder b) { return IndexSize(b, 20); },
         {"index-size"},
         Severity::Warning,
         Verdict::Warnings},
        {"INDX size wrong",
         [](RmBuilder b) { return IndexSize(b, 99); },
         {"index-size"},
         Severity::Warning,
         Verdict::Warnings},
        {"entry offset",
         [](RmBuilder b) { return WithVideoIndex(b, [](auto& e) { e[1].offset += 1; }); },
         {"index-entry"},
         Severity::Warning,
         Verdict::Warnings},
        {"entry on another stream's packet",
         [](RmBuilder b) { return WithVideoIndex(b, [](auto& e) { e[1].offset += 312; }); },
         {"index-entry"},
         Severity::Warning,
         Verdict::Warnings},
        {"entry timestamp",
         [](RmBuilder b) { return WithVideoIndex(b, [](auto& e) { e[2].timestamp = 1999; }); },
         {"index-entry"},
         Severity::Warning,
         Verdict::Warnings},
        {"entry packet number",
         [](RmBuilder b) { return WithVideoIndex(b, [](auto& e) { e[2].packetNumber += 1; }); },
         {"index-entry"},
         Severity::Warning,
         Verdict::Warnings},
        {"entries out of order",
         [](RmBuilder b) { return WithVideoIndex(b, [](auto& e) { std::swap(e[1], e[2]); }); },
         {"index-entry"},
         Severity::Warning,
         Verdict::Warnings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new clip, so a fault cannot carry over into the next one.
        const CheckReport report = CheckBytes(c.make(Clip()));
        EXPECT_EQ(Codes(report), c.codes) << Listing(report);
        EXPECT_EQ(report.verdict, c.verdict);
        // A failed comparison above does not end the test, so an unexpectedly empty list must not
        // be indexed. A message also has to stay on one line.
        if (!report.findings.empty()) {
            EXPECT_EQ(report.findings[0].severity, c.severity) << Listing(report);
            EXPECT_EQ(report.findings[0].message.find('\n'), std::string::npos);
        }
    }
}

TEST(Check, RawRealAudioFilesHaveVerdictsOfTheirOwn) {
    rmwriter::RawAudioFields f;
    f.dataBytes = 500;
    // Built before the version is changed, so the two files differ in their version but carry the
    // same 500 data bytes. The cut cases are taken from this first one.
    const std::string whole = rmwriter::RawAudioFile(f);
    f.version = 3;
    const std::string three = rmwriter::RawAudioFile(f);
    // A finding alone does not lower the verdict: a whole file reports raw-audio and is still Ok.
    // One missing data byte is enough for Damaged, and an empty file counts as not-realmedia, not
    // as a cut raw audio file.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> codes;
        integrity::Verdict verdict;
    } cases[] = {
        {"whole", whole, {"raw-audio"}, integrity::Verdict::Ok},
        {"version 3", three, {"raw-audio"}, integrity::Verdict::Ok},
        {"cut in the data",
         whole.substr(0, whole.size() - 1),
         {"raw-audio-data"},
         integrity::Verdict::Damaged},
        {"cut in the header",
         whole.substr(0, 40),
         {"raw-audio-header"},
         integrity::Verdict::Damaged},
        {"unknown version",
         std::string(".ra\xfd\0\x07", 6) + std::string(40, 'x'),
         {"raw-audio-header"},
         integrity::Verdict::Damaged},
        {"empty", "", {"not-realmedia"}, integrity::Verdict::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckReport report = CheckBytes(c.bytes);
        EXPECT_EQ(Codes(report), c.codes);
        EXPECT_EQ(report.verdict, c.verdict);
    }
}

TEST(Check, EveryDataChunkOfAChainIsWalked) {
    RmBuilder b = Clip();
    // With 90 packets the break is at 45: packets 0 to 44 are in the first DATA chunk and 45 to 89
    // in the second.
    b.dataBreaks = {b.packets.size() / 2};
    b.AddIndex(); // the packets after the break moved
    const CheckReport sound = CheckBytes(b.Build());
    EXPECT_EQ(Codes(sound), std::vector<std::string>{}) << Listing(sound);
    EXPECT_EQ(sound.packetsFound, kClipPackets);
    EXPECT_EQ(sound.packetsDeclared, kClipPackets);

    // The second chunk cut: the first one's packets all count, the cut is in the second.
    const auto offsets = b.PacketOffsets();
    RmBuilder cut = b;
    // Five bytes into the head of packet 87, counted from 0. Packets 0 to 86 are whole, which
    // makes the 87 expected below, and 45 of them are in the first chunk.
    cut.truncateAt = offsets[b.packets.size() - 3] + 5;
    const CheckReport cutReport = CheckBytes(cut.Build());
    EXPECT_NE(Find(cutReport, "truncated"), nullptr) << Listing(cutReport);
    EXPECT_EQ(cutReport.packetsFound, kClipPackets - 3);

    // A next-chunk offset that points at no DATA chunk: data-next, and the first chunk alone.
    std::string broken = b.Build();
    // The DATA head is the 18 bytes before the first packet, and the offset of the next DATA chunk
    // is its last 4 bytes, at 14. It is pointed at the second packet, so the walk finds a packet
    // head where a DATA chunk should begin and stops after the first 45 packets.
    const std::uint64_t first = offsets[0] - 18;
    broken.replace(first + 14, 4, rmwriter::Int32Bytes(static_cast<std::int64_t>(offsets[1])));
    const CheckReport brokenReport = CheckBytes(broken);
    const integrity::Finding* next = Find(brokenReport, "data-next");
    ASSERT_NE(next, nullptr) << Listing(brokenReport);
    EXPECT_EQ(next->severity, integrity::Severity::Warning);
    EXPECT_EQ(brokenReport.packetsFound, static_cast<std::int64_t>(b.packets.size() / 2));
}

TEST(Check, TheMetadataSectionIsReadAtTheEnd) {
    rmwriter::MetadataProperty root{"", 9, std::string(1, '\0'), {{"Title", 1, "Song", {}}}};
    RmBuilder b = Clip();
    b.AddIndex();
    // The index is kept apart because both versions of the file put it first, with the metadata
    // behind it. Changing what follows the index moves no packet, so it can be used twice.
    const std::string index = b.afterData;
    b.afterData = index + rmwriter::MetadataChunk(root) +
                  rmwriter::Id3v1Tag("Song", "Singer", "", "1999", "", 1, 2);
    const CheckReport sound = CheckBytes(b.Build());
    EXPECT_EQ(Codes(sound), std::vector<std::string>{}) << Listing(sound);

    std::string section = rmwriter::MetadataChunk(root);
    // The claimed 5000 bytes go far beyond the small section, so the property runs past its end.
    section.replace(16, 4, rmwriter::Int32Bytes(5000)); // the root property's size
    b.afterData = index + section;
    const CheckReport broken = CheckBytes(b.Build());
    const integrity::Finding* finding = Find(broken, "metadata");
    ASSERT_NE(finding, nullptr) << Listing(broken);
    EXPECT_EQ(finding->severity, integrity::Severity::Warning);
    // The finding must point at the start of the metadata section, directly behind the index, and
    // not at the property whose size is wrong.
    EXPECT_EQ(finding->offset, b.PacketsEnd() + index.size());
}

TEST(Check, ABadPacketIsSkippedToTheNextSoundHead) {
    RmBuilder b = Clip();
    const std::size_t bad = FirstPlainPacket(b, 10);
    b.packets[bad].objectVersion = 7;
    const auto offsets = b.PacketOffsets();
    const CheckReport report = CheckBytes(b.Build());
    const integrity::Finding* finding = Find(report, "bad-packet");
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->offset, offsets[bad]);
    EXPECT_NE(finding->message.find("(312 bytes)"), std::string::npos) << finding->message;
    EXPECT_NE(finding->message.find("object version 7"), std::string::npos) << finding->message;
    // Only the damaged packet is lost: the walk takes up again at the very next head, so the
    // damaged range is exactly that one packet of 312 bytes.
    EXPECT_EQ(report.packetsFound, kClipPackets - 1);
    // The file plays on past the damage, with the gap from the packet before to the one after.
    EXPECT_TRUE(report.playsToEnd);
    // Damage in the middle does not shorten the playable time, which still runs to the last
    // packet. The lost stretch is told by the gap alone, from the sound packet before to the sound
    // packet after.
    EXPECT_EQ(report.playableMs, b.packets.back().timestamp);
    ASSERT_EQ(report.gapCount, 1);
    ASSERT_EQ(report.gaps.size(), 1U);
    EXPECT_EQ(report.gaps[0].fromMs, b.packets[bad - 1].timestamp);
    EXPECT_EQ(report.gaps[0].toMs, b.packets[bad + 1].timestamp);
    EXPECT_EQ(report.gaps[0].offset, offsets[bad]);
    EXPECT_EQ(report.gapMs, report.gaps[0].toMs - report.gaps[0].fromMs);
}

// A file that lost packets to damage ends as ffmpeg's muxer ends it: a DATA size 18 bytes past
// the last packet, and 8 zero bytes. Zero padding is no cut head; anything else there, or a size
// that reaches further, still is.
TEST(Check, ZeroPaddingAtTheEndIsNoCut) {
    struct Case {
        const char* name;
        std::int64_t sizePast; // how far the DATA size reaches past the last packet
        std::string tail;      // the bytes after the last packet
        std::size_t damaged;   // the packet whose head is damaged
        std::vector<std::string> codes;
    };
    const RmBuilder clip = Clip();
    const std::size_t middle = FirstPlainPacket(clip, 10);
    // One case damages the packet before this one, so the search for a sound head has only the
    // last packet left to find. Zero padding follows that packet instead of another head, and it
    // must still be accepted.
    const std::size_t last = clip.packets.size() - 1;
    const std::vector<Case> cases = {
        {"8 zero bytes", 18, std::string(8, '\0'), middle, {"bad-packet", "data-size"}},
        {"18 zero bytes", 18, std::string(18, '\0'), middle, {"bad-packet", "data-size"}},
        {"the packet before them found by the search",
         18,
         std::string(8, '\0'),
         last - 1,
         {"bad-packet", "data-size"}},
        {"8 other bytes", 18, std::string(8, '\x01'), middle, {"bad-packet", "truncated"}},
        {"a size 40 bytes past", 40, std::string(8, '\0'), middle, {"bad-packet", "truncated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RmBuilder b = clip;
        b.packets[c.damaged].objectVersion = 7;
        // The size is set against what really follows: with 40 bytes past and 8 zero bytes in the
        // file the claim is too large for padding, so the file counts as cut.
        b.data.size = 18 + AllPacketBytes(b) + c.sizePast;
        b.afterData = c.tail;
        b.prop.indexOffset = 0;
        const CheckReport report = CheckBytes(b.Build());
        std::vector<std::string> codes = Codes(report);
        // These files have no index, so its findings are removed to leave only the damage and the
        // end of the file to compare.
        std::erase(codes, "index-missing");
        EXPECT_EQ(codes, c.codes) << Listing(report);
        const bool padding = c.codes.back() == "data-size";
        EXPECT_EQ(report.playsToEnd, padding);
        // The one gap is the damaged packet. A cut at the end adds none; it shows in playsToEnd
        // instead.
        EXPECT_EQ(report.gapCount, 1);
        EXPECT_EQ(report.packetsFound, kClipPackets - 1);
        if (padding) {
            EXPECT_EQ(Find(report, "data-size")->severity, Severity::Info) << Listing(report);
        }
    }
}

// What plays, in words: to the end or to the cut, and the gaps' number, length and places.
TEST(Check, PlaysTextSaysWhatPlays) {
    const auto report = [](bool toEnd, std::vector<std::int64_t> gapsFrom, std::int64_t more) {
        CheckReport r;
        r.packetsFound = 10;
        r.playsToEnd = toEnd;
        r.playableMs = 4880;
        for (const std::int64_t from : gapsFrom) {
            r.gaps.push_back({from, from + 250, 0});
        }
        // The listed gaps plus those only counted, at 250 ms apiece. Six listed and 14 more make
        // 20 gaps and 5000 ms, printed as 5 s; the text names five places, so its "15 more" is 20
        // less 5, not the 14 passed in.
        r.gapCount = static_cast<std::int64_t>(gapsFrom.size()) + more;
        r.gapMs = 250 * r.gapCount;
        return r;
    };
    struct Case {
        CheckReport report;
        std::string text;
    };
    const std::vector<Case> cases = {
        {report(true, {}, 0), "plays to the end"},
        {report(false, {}, 0), "playable to 00:00:04.880"},
        {report(true, {2880}, 0), "plays to the end with 1 gap of 0.25 s at 00:00:02.880"},
        {report(false, {1000, 2000}, 0),
         "playable to 00:00:04.880, with 2 gaps of 0.5 s in all, at 00:00:01.000 and 00:00:02.000"},
        {report(true, {1000, 2000, 3000, 4000, 5000, 6000}, 14),
         "plays to the end with 20 gaps of 5 s in all, at 00:00:01.000, 00:00:02.000, "
         "00:00:03.000, "
         "00:00:04.000, 00:00:05.000 and 15 more"},
        {CheckReport{}, "nothing plays"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(integrity::PlaysText(c.report), c.text);
    }
}

// Bytes that are no packet at all, between packets: the walk finds the next head that is
// followed by another.
TEST(Check, GarbageBetweenPacketsIsOneDamagedRange) {
    RmBuilder b = Clip();
    const auto offsets = b.PacketOffsets();
    // The garbage shifts the packets after it, so an index would point at the wrong places and has
    // to go first.
    b.afterData.clear();
    b.prop.indexOffset = 0;
    std::string bytes = b.Build();
    // Inserted after the build, so no packet is overwritten and all 90 must still be found. The
    // DATA size was written without these 37 bytes, which is why the test looks up the bad-packet
    // finding and does not compare the whole list.
    bytes.insert(offsets[30], std::string(37, '\xAA'));
    const CheckReport report = CheckBytes(bytes);
    const integrity::Finding* finding = Find(report, "bad-packet");
    ASSERT_NE(finding, nullptr) << Listing(report);
    EXPECT_EQ(finding->offset, offsets[30]);
    EXPECT_NE(finding->message.find("(37 bytes)"), std::string::npos) << finding->message;
    EXPECT_EQ(report.packetsFound, kClipPackets);
}

TEST(Check, ManyDamagedRangesAreCountedNotListed) {
    RmBuilder b = Clip();
    const auto offsets = b.PacketOffsets();
    b.afterData.clear();
    b.prop.indexOffset = 0;
    std::string bytes = b.Build();
    // The packet before garbage is no place to resume at, as garbage follows it: two sound
    // packets between the ranges.
    for (std::size_t i = 84; i >= 3; i -= 3) {
        // Runs from the back so that the offsets still to be used are not moved by earlier
        // insertions. The indexes 84, 81 and so on down to 3 make 28 ranges of 20 bytes.
        bytes.insert(offsets[i], std::string(20, '\xAA'));
    }
    const CheckReport report = CheckBytes(bytes);
    const auto codes = Codes(report);
    // Of the 28 ranges 20 are listed and one more finding counts the other 8, which makes 21. Its
    // 560 bytes cover all 28 ranges, not just the 8 unlisted ones.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "bad-packet"), 21) << Listing(report);
    EXPECT_NE(
        Listing(report).find("error bad-packet: 8 more damaged ranges, 560 damaged bytes in all"),
        std::string::npos)
        << Listing(report);
    EXPECT_EQ(report.packetsFound, kClipPackets);
}

// A file cut short: inside a header chunk it is the header, inside the DATA chunk the
// packets that are whole count.
TEST(Check, CutFilesSayWhereAndHowManyPacketsArePresent) {
    const RmBuilder b = Clip();
    const auto offsets = b.PacketOffsets();
    // A cut at or inside packet 20 leaves packets 0 to 19, hence 20 found. Even a cut exactly
    // between two packets is damage, because the file declares more packets than it holds.
    struct Case {
        const char* name;
        std::size_t cut;
        const char* code;
        std::int64_t found;
    } const cases[] = {
        {"inside the file header", 10, "header-truncated", 0},
        {"inside an MDPR chunk", 120, "header-truncated", 0},
        {"inside the DATA chunk's head", offsets[0] - 4, "truncated", 0},
        {"inside a packet head", offsets[20] + 5, "truncated", 20},
        {"inside a payload", offsets[20] + 40, "truncated", 20},
        {"between packets", offsets[20], "truncated", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RmBuilder cut = b;
        cut.truncateAt = c.cut;
        const CheckReport report = CheckBytes(cut.Build());
        EXPECT_EQ(report.verdict, Verdict::Damaged);
        // The cut must be the only finding, although it also takes away the index and leaves the
        // counts and sizes too large. Those follow from the cut and are not to be reported again.
        EXPECT_EQ(Codes(report), std::vector<std::string>{c.code}) << Listing(report);
        EXPECT_EQ(report.packetsFound, c.found);
    }
}

TEST(Check, AFileCutAtSixtyPercentIsDamagedWithThePacketsBeforeTheCut) {
    RmBuilder b = Clip();
    const auto offsets = b.PacketOffsets();
    // Measured on the complete file, so it has to come before truncateAt is set.
    const std::size_t cut = b.Build().size() * 6 / 10;
    std::int64_t whole = 0;
    std::int32_t lastTime = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // A packet ends where the next one begins, and the last one at PacketsEnd(). One that ends
        // exactly at the cut is still whole, so the comparison includes equality.
        const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1] : b.PacketsEnd();
        if (end <= cut) {
            ++whole;
            lastTime = b.packets[i].timestamp;
        }
    }
    b.truncateAt = cut;
    const CheckReport report = CheckBytes(b.Build());
    EXPECT_EQ(report.verdict, Verdict::Damaged);
    ASSERT_EQ(Codes(report), std::vector<std::string>{"truncated"}) << Listing(report);
    EXPECT_EQ(report.packetsFound, whole);
    EXPECT_EQ(report.playableMs, lastTime);
    EXPECT_NE(report.findings[0].message.find(std::to_string(whole) + " of 90 packets present"),
              std::string::npos)
        << report.findings[0].message;
}

// Object version 1 heads are 13 bytes and their length is the 16-bit field.
TEST(Check, VersionOnePacketsAmongVersionZeroOnes) {
    RmBuilder b = Clip();
    for (std::size_t i = 0; i < b.packets.size(); i += 3) {
        b.packets[i].objectVersion = 1;
    }
    // Each version 1 head is one byte longer than a version 0 head and moves what follows: packet
    // 4 lies 2 bytes later, behind packets 0 and 3. The index is made again to match.
    b.AddIndex();
    const CheckReport report = CheckBytes(b.Build());
    EXPECT_EQ(report.verdict, Verdict::Ok) << Listing(report);
    EXPECT_EQ(report.packetsFound, kClipPackets);
}

// A stop request ends the packet walk at the packet after it: the check is the file error.
TEST(Check, AStopRequestEndsTheWalkAtTheNextPacket) {
    // Sets the flag from inside the walk, at the tenth packet, so the moment of the stop is exact
    // and needs no second thread or signal.
    struct StopAfter : integrity::PacketVisitor {
        std::atomic<int> stop{0};
        std::int64_t packets = 0;
        void DataChunk(std::uint64_t) override {}
        void Packet(const realmedia::PacketHead&) override {
            if (++packets == 10) {
                stop = 2;
            }
        }
        void Damaged(std::uint64_t, std::uint64_t) override {}
    } visitor;
    rmwriter::TempDir dir;
    Clip().WriteTo(dir / "clip.rm");
    const std::string path = (dir / "clip.rm").string();
    try {
        integrity::CheckFile(realmedia::Input::Open(path), &visitor, &visitor.stop);
        // Reached only if the check returns normally, which would mean that the stop request was
        // ignored.
        ADD_FAILURE() << "no error";
    } catch (const realmedia::Error& error) {
        EXPECT_EQ(error.Kind(), realmedia::ErrorKind::FileError);
        EXPECT_NE(std::string(error.what()).find("interrupted"), std::string::npos);
    }
    // Exactly 10 shows that the flag is looked at before the next packet is handed to the visitor.
    EXPECT_EQ(visitor.packets, 10);
    // A flag that stays 0 must not disturb the walk: the same file gives its full count.
    const std::atomic<int> none{0};
    EXPECT_EQ(integrity::CheckFile(realmedia::Input::Open(path), nullptr, &none).packetsFound,
              kClipPackets);
}

// A missing file and a directory throw, while readable bytes of any other kind, even none, get a
// report with a verdict. The expressions cover opening and checking together, so either step may
// throw.
TEST(Check, OnlyAFileThatCannotBeReadIsAnError) {
    rmwriter::TempDir dir;
    EXPECT_THROW(integrity::CheckFile(realmedia::Input::Open((dir / "missing.rm").string())),
                 realmedia::Error);
    EXPECT_THROW(integrity::CheckFile(realmedia::Input::Open(dir.Path().string())),
                 realmedia::Error);
}

} // namespace

namespace {

// The maximum bitrate field is unsigned: 2^31 bits/s and more is a maximum the windows are held
// against like any other. The packets run 5 s, the shortest window counted.
TEST(StreamTally, HoldsMaximumBitratesOf2To31AndMore) {
    // The load is packets x 65,535 x 8 bits over 5 s, so 60,000 packets give about 6.3 Gbit/s and
    // 40,000 about 4.2. The largest maximum, 4.29 Gbit/s, with a quarter on top is about 5.4,
    // which lies between them. Read as signed 32-bit numbers, these maxima would be negative.
    struct Case {
        std::uint32_t maxBitRate;
        int packets; // of 65,535 bytes within 5 s
        bool exceeded;
    };
    const std::vector<Case> cases = {
        {0x80000000U, 60000, true},  // 6.3 Gbit/s
        {0xFFFFFFFFU, 60000, true},  // above 1.25 x 4.29 Gbit/s
        {0xFFFFFFFFU, 40000, false}, // 4.2 Gbit/s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBitRate);
        integrity::StreamTally tally;
        realmedia::MdprHead mdpr;
        mdpr.maxBitRate = c.maxBitRate;
        // The stream is declared before its packets are counted. The stream number is left at its
        // default in both heads.
        tally.Declare(mdpr);
        realmedia::PacketHead head;
        head.length = 65535;
        bool learnt = false;
        for (int i = 0; i < c.packets; ++i) {
            // Spreads the packets evenly from 0 to 4999 ms without ever going back, 12 to a
            // millisecond for 60,000. The product comes first because 5000 / 60000 would be 0 in
            // whole numbers; at most it is 59,999 x 5000, about 300 million, which fits an int.
            head.timestamp = i * 5000 / c.packets;
            tally.Count(head, learnt);
        }
        integrity::Findings findings(0);
        tally.Finish(findings);
        // One finding for the whole stream, however many windows are over the maximum.
        EXPECT_EQ(findings.Size(), c.exceeded ? 1U : 0U);
    }
}

} // namespace
