// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ByteCursor.h"
#include "realmedia/Chunks.h"
#include "realmedia/FileReader.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using realmedia::ChunkWalk;
using rmwriter::RmBuilder;

// Builds small RealMedia files with RmBuilder, reads them back and compares the result with the
// offsets the builder reports. Walk drains a ChunkWalk into a list of Seen and hands the reason
// for the stop back through its out parameter; Ids turns that list into one line of text. The
// record test puts a ByteCursor at offsets taken from the builder or from a walk and lets the
// record readers move it on, over a whole file, a cut one and bytes in memory.
struct Seen {
    std::string id;
    std::uint64_t offset;
    std::uint32_t size;
};

rmwriter::Packet Packet(std::int32_t stream, std::int32_t timestamp, std::int32_t payload,
                        std::optional<std::uint8_t> flags = {}) {
    rmwriter::Packet p;
    p.stream = stream;
    p.timestamp = timestamp;
    p.payloadBytes = payload;
    p.flags = flags;
    return p;
}

std::vector<Seen> Walk(const std::string& path, ChunkWalk::End& end) {
    const realmedia::Input input = realmedia::Input::Open(path);
    realmedia::FileReader file(input, 64);
    ChunkWalk walk(file);
    std::vector<Seen> seen;
    while (const std::optional<realmedia::ChunkHead> chunk = walk.Next()) {
        // ChunkName gives printable text even for a damaged identifier: the bytes 1, 2, 3, 4 come
        // out as 0x01020304.
        seen.push_back({realmedia::ChunkName(chunk->id), chunk->offset, chunk->size});
    }
    // The reason is asked for only after Next has come back empty, so it describes the finished
    // walk.
    end = walk.Ended();
    return seen;
}

std::string Ids(const std::vector<Seen>& seen) {
    std::string ids;
    for (const Seen& s : seen) {
        // The blank goes between names only. An identifier that itself ends in a blank keeps it,
        // so "TAG " leaves one at the end of the line.
        ids += (ids.empty() ? "" : " ") + s.id;
    }
    return ids;
}

// A file with a sound layout: the walk goes through DATA to the index and a tail chunk, each
// chunk starting where the one before ends.
TEST(ChunkModel, WalkBySizeGoesPastTheDataChunk) {
    RmBuilder b = RmBuilder::AudioAndVideo();
    for (int i = 0; i < 6; ++i) {
        b.packets.push_back(Packet(i % 2, i * 500, 40));
    }
    b.AddIndex();
    // Appended, not assigned, so what afterData already holds stays in front. The size of 14 is 4
    // for the identifier, 4 for the size, 2 for the 16-bit field and 4 for the body.
    b.afterData += rmwriter::ByteWriter().Id("RMMD").BE32(14).BE16(0).BE32(7).Bytes();
    rmwriter::TempDir dir;
    const auto path = b.WriteTo(dir / "walk.rm").string();
    ChunkWalk::End end{};
    const std::vector<Seen> seen = Walk(path, end);
    EXPECT_EQ(Ids(seen), ".RMF PROP CONT MDPR MDPR DATA INDX INDX RMMD");
    EXPECT_EQ(end, ChunkWalk::End::FileEnd);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].offset, seen[i - 1].offset + seen[i - 1].size) << seen[i].id;
    }
    // Entry 5 is DATA. Its head takes 18 bytes: the 10 of a chunk head, 4 for the packet count and
    // 4 for the next DATA offset.
    EXPECT_EQ(seen[5].offset + 18, b.PacketOffsets().front());
    EXPECT_EQ(seen[6].offset, b.PacketsEnd());
}

// How a walk ends on a damaged layout: the last chunk it gives, and why it stopped.
TEST(ChunkModel, WalkEnds) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& sound)> damage;
        std::string ids;
        ChunkWalk::End end;
    };
    // A chunk head takes ten bytes. Six bytes of one give no chunk at all, while a bad size still
    // gives the chunk and then stops the walk. The unprintable chunk announces 0x0A, just its
    // head, and so ends cleanly at the file's end. Strings with NUL bytes need their explicit
    // length, or they would stop at the first one.
    const std::vector<Case> cases = {
        {"cut inside a head", [](const std::string& s) { return s + std::string("INDX\0\0", 6); },
         ".RMF PROP CONT MDPR DATA", ChunkWalk::End::CutHead},
        {"size smaller than a head",
         [](const std::string& s) {
             // Nine is one less than the head itself, so there is no next chunk to go to and
             // "more" is not looked at.
             return s + rmwriter::ByteWriter().Id("RMMD").BE32(9).BE16(0).Bytes() + "more";
         },
         ".RMF PROP CONT MDPR DATA RMMD", ChunkWalk::End::SmallSize},
        {"size past the end",
         [](const std::string& s) {
             return s + rmwriter::ByteWriter().Id("TAG ").BE32(100).BE16(0).Bytes();
         },
         ".RMF PROP CONT MDPR DATA TAG ", ChunkWalk::End::CutChunk},
        {"unprintable identifier",
         [](const std::string& s) { return s + std::string("\x01\x02\x03\x04\0\0\0\x0A\0\0", 10); },
         ".RMF PROP CONT MDPR DATA 0x01020304", ChunkWalk::End::FileEnd},
    };
    RmBuilder b;
    b.streams.push_back({});
    b.packets.push_back(Packet(0, 0, 20));
    rmwriter::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = (dir / "end.rm").string();
        // A fresh copy for each case keeps one damage out of the next; the file at path is simply
        // written over.
        RmBuilder damaged = b;
        damaged.afterData = c.damage("");
        damaged.WriteTo(path);
        ChunkWalk::End end{};
        EXPECT_EQ(Ids(Walk(path, end)), c.ids);
        EXPECT_EQ(end, c.end);
    }
}

// The record readers take every field at its place, and a cut record names the field and the
// offset where the file ends.
TEST(ChunkModel, RecordReaders) {
    RmBuilder b = RmBuilder::AudioAndVideo();
    for (int i = 0; i < 4; ++i) {
        b.packets.push_back(Packet(1, i * 1000, 30, 2));
    }
    b.data.nextData = 4242;
    // KeyframeEntries needs the packets, so the index is made after the loop that adds them.
    b.afterData = rmwriter::IndexChunk(1, b.KeyframeEntries(1), 99);
    rmwriter::TempDir dir;
    const auto path = b.WriteTo(dir / "records.rm").string();
    const std::uint64_t dataAt = b.PacketOffsets().front() - 18;
    const realmedia::Input input = realmedia::Input::Open(path);
    realmedia::FileReader file(input, 64);

    realmedia::ByteCursor in(file, dataAt);
    const realmedia::DataHead data = realmedia::ReadDataHead(in);
    EXPECT_TRUE(in.Whole());
    EXPECT_EQ(data.chunk.id, realmedia::kDataId);
    // Each packet takes 42 bytes, 12 of head and 30 of payload, which makes 186 with the DATA
    // head.
    EXPECT_EQ(data.chunk.size, 18u + 4 * 42);
    EXPECT_EQ(data.packetCount, 4u);
    EXPECT_EQ(data.nextData, 4242u);

    in.Seek(b.PacketsEnd());
    const realmedia::IndexHead index = realmedia::ReadIndexHead(in);
    EXPECT_EQ(index.chunk.id, realmedia::kIndxId);
    EXPECT_EQ(index.entryCount, 4u);
    EXPECT_EQ(index.stream, 1u);
    EXPECT_EQ(index.nextIndex, 99u);
    // Reads past the first entry; the cursor then stands at the second, whose packet number is 1
    // because the count starts at 0.
    realmedia::ReadIndexEntry(in);
    const realmedia::IndexEntry second = realmedia::ReadIndexEntry(in);
    EXPECT_EQ(second.timestamp, 1000u);
    EXPECT_EQ(second.offset, b.PacketOffsets()[1]);
    EXPECT_EQ(second.packetNumber, 1u);
    EXPECT_TRUE(in.Whole());

    realmedia::ChunkWalk walk(file);
    std::optional<realmedia::ChunkHead> chunk;
    // Stops at the first MDPR or at the end of the walk, and the assertion below tells the two
    // apart.
    while ((chunk = walk.Next()) && chunk->id != realmedia::kMdprId) {
    }
    ASSERT_TRUE(chunk);
    in.Seek(chunk->offset);
    const realmedia::MdprHead mdpr = realmedia::ReadMdprHead(in);
    EXPECT_EQ(mdpr.stream, 0u);
    EXPECT_EQ(mdpr.maxBitRate, 44100u);
    EXPECT_EQ(mdpr.maxPacketSize, 640u);
    EXPECT_EQ(mdpr.duration, 61000u);

    // Cut inside the DATA chunk's packet count: read as zero, and the first cut field is kept.
    RmBuilder cut = b;
    // The packet count fills bytes 10 to 13 of the chunk, so this cut leaves two of its four
    // bytes.
    cut.truncateAt = dataAt + 12;
    const auto cutPath = cut.WriteTo(dir / "cut.rm").string();
    const realmedia::Input cutFileInput = realmedia::Input::Open(cutPath);
    realmedia::FileReader cutFile(cutFileInput, 64);
    realmedia::ByteCursor cutIn(cutFile, dataAt);
    const realmedia::DataHead cutData = realmedia::ReadDataHead(cutIn);
    ASSERT_FALSE(cutIn.Whole());
    EXPECT_EQ(cutData.packetCount, 0u);
    EXPECT_EQ(cutData.nextData, 0u);
    EXPECT_EQ(realmedia::ShortReadText(*cutIn.Short()),
              "the file ends inside the number of packets at offset " +
                  std::to_string(dataAt + 10));

    // The same readers over bytes in memory keep file offsets.
    const std::string entryBytes = rmwriter::ByteWriter().BE16(0).BE32(7).BE32(8).Bytes();
    // The span does not own the bytes, so entryBytes has to be a named string that outlives the
    // reads. Its ten bytes hold all but the packet number, which is why the short read is at 5000
    // + 10.
    realmedia::ByteCursor memory(
        std::span(reinterpret_cast<const std::uint8_t*>(entryBytes.data()), entryBytes.size()),
        5000);
    const realmedia::IndexEntry partial = realmedia::ReadIndexEntry(memory);
    EXPECT_EQ(partial.offset, 8u);
    ASSERT_FALSE(memory.Whole());
    EXPECT_EQ(memory.Short()->offset, 5010u);
}

} // namespace
