// SPDX-License-Identifier: GPL-3.0-or-later
// The format's writer and its readers share one field list: what the one writes, the other reads.
#include "realmedia/FormatWriter.h"
#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using realmedia::Field;
namespace f = realmedia::field;

// A value for each field that no other field of its chunk holds, within the field's width.
std::uint32_t ValueFor(const Field& field, std::uint32_t k) {
    // The place k in the list and the field's offset both enter the value. For k = 4 and offset 26
    // it is 0x01020300 + 0x40 + 0x1A = 0x0102035A, whose four bytes differ, so a wrong byte order
    // shows.
    const std::uint32_t value = 0x01020300U + (k << 4) + field.offset;
    // Clearing bit 15 keeps a 16-bit value from being negative when read as signed; widening it
    // would otherwise fill the high half with ones. 0x0102035A becomes 0x035A.
    return field.width == 2 ? value & 0x7FFF : value;
}

// Builds the chunk through the same PutField that edits use, starting from the bytes ChunkBytes
// lays out for the id and size.
std::string Written(std::uint32_t id, std::uint32_t bytes, const std::vector<Field>& fields) {
    std::string chunk = realmedia::ChunkBytes(id, bytes);
    for (std::uint32_t k = 0; k < fields.size(); ++k) {
        // The 0 is where the chunk starts within the string; PutField adds the field's own offset
        // to it.
        realmedia::PutField(chunk, 0, fields[k], ValueFor(fields[k], k));
    }
    return chunk;
}

// Needs the same list in the same order as Written, because a value depends on the field's place
// in the list.
std::vector<std::uint32_t> Expected(const std::vector<Field>& fields) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t k = 0; k < fields.size(); ++k) {
        values.push_back(ValueFor(fields[k], k));
    }
    return values;
}

TEST(FormatWriter, EveryFieldReadsBackWhereTheReadersLookForIt) {
    // The order here must match the order of the members in the comparison below, or values are
    // compared with the wrong field.
    const std::vector<Field> prop = {
        f::kPropMaxBitRate, f::kPropAvgBitRate, f::kPropMaxPacketSize, f::kPropAvgPacketSize,
        f::kPropNumPackets, f::kPropDuration,   f::kPropPreroll,       f::kPropIndexOffset,
        f::kPropDataOffset, f::kPropNumStreams, f::kPropFlags};
    std::string bytes = Written(realmedia::kPropId, realmedia::kPropBytes, prop);
    realmedia::ByteCursor in = realmedia::CursorOver(bytes);
    const realmedia::PropHeader p = realmedia::ReadProp(in);
    EXPECT_TRUE(in.Whole());
    // The reader must stop exactly at the chunk's end, neither leaving bytes over nor going beyond
    // them.
    EXPECT_EQ(in.Position(), bytes.size());
    EXPECT_EQ(p.objectId, realmedia::kPropId);
    // A literal, not kPropBytes, so that a change to the constant itself is noticed.
    EXPECT_EQ(p.size, 50);
    // The casts let signed members into the braced list, where an implicit conversion to uint32_t
    // would be rejected as narrowing.
    EXPECT_EQ((std::vector<std::uint32_t>{
                  std::uint32_t(p.maxBitRate), std::uint32_t(p.avgBitRate),
                  std::uint32_t(p.maxPacketSize), std::uint32_t(p.avgPacketSize),
                  std::uint32_t(p.numPackets), std::uint32_t(p.duration), std::uint32_t(p.preroll),
                  std::uint32_t(p.indexOffset), std::uint32_t(p.dataOffset),
                  std::uint32_t(p.numStreams), std::uint32_t(p.flags)}),
              Expected(prop));

    const std::vector<Field> mdpr = {
        f::kMdprStreamNumber,  f::kMdprMaxBitRate, f::kMdprAvgBitRate, f::kMdprMaxPacketSize,
        f::kMdprAvgPacketSize, f::kMdprStartTime,  f::kMdprPreroll,    f::kMdprDuration};
    // The bytes are replaced first and the cursor is then made anew, so that reading starts again
    // at the front of the new chunk.
    bytes = Written(realmedia::kMdprId, realmedia::kMdprFixedBytes, mdpr);
    in = realmedia::CursorOver(bytes);
    const realmedia::MdprHead m = realmedia::ReadMdprHead(in);
    EXPECT_EQ((std::vector<std::uint32_t>{m.stream, m.maxBitRate, m.avgBitRate, m.maxPacketSize,
                                          m.avgPacketSize, m.startTime, m.preroll, m.duration}),
              Expected(mdpr));

    bytes = Written(realmedia::kDataId, realmedia::kDataHeadBytes,
                    {f::kDataNumPackets, f::kDataNextData});
    // Two ways of writing the same head have to agree byte for byte. The indices 0 and 1 repeat
    // the places the two fields have in the list given to Written.
    EXPECT_EQ(realmedia::DataHeadBytes(18, ValueFor(f::kDataNumPackets, 0),
                                       ValueFor(f::kDataNextData, 1)),
              bytes);
    in = realmedia::CursorOver(bytes);
    const realmedia::DataHead d = realmedia::ReadDataHead(in);
    EXPECT_EQ(d.chunk.id, realmedia::kDataId);
    EXPECT_EQ((std::vector<std::uint32_t>{d.packetCount, d.nextData}),
              Expected({f::kDataNumPackets, f::kDataNextData}));

    // An INDX chunk whole: its head, then its entries in order.
    const std::vector<realmedia::IndexEntry> entries = {{0, 40, 1000, 3}, {0, 1040, 9000, 77}};
    bytes = realmedia::IndexChunkBytes(7, entries, 123456);
    // A head of 20 bytes and two entries of 14 make 48. The reads below depend on this layout, so
    // a wrong size ends the test.
    ASSERT_EQ(bytes.size(), 20u + 2 * 14);
    in = realmedia::CursorOver(bytes);
    const realmedia::IndexHead head = realmedia::ReadIndexHead(in);
    EXPECT_EQ(head.chunk.id, realmedia::kIndxId);
    EXPECT_EQ(head.chunk.size, bytes.size());
    EXPECT_EQ(head.entryCount, 2u);
    EXPECT_EQ(head.stream, 7);
    EXPECT_EQ(head.nextIndex, 123456u);
    for (const realmedia::IndexEntry& e : entries) {
        // Entries are read straight on from where ReadIndexHead left the cursor, without any seek,
        // so a head of the wrong length would shift them too.
        const realmedia::IndexEntry read = realmedia::ReadIndexEntry(in);
        EXPECT_EQ(read.timestamp, e.timestamp);
        EXPECT_EQ(read.offset, e.offset);
        EXPECT_EQ(read.packetNumber, e.packetNumber);
    }
    EXPECT_TRUE(in.Whole());
    // The fourth argument overrides the size field: a chunk without entries is 20 bytes long, yet
    // it states 99.
    EXPECT_EQ(realmedia::FieldAt(realmedia::IndexChunkBytes(0, {}, 0, 99), 0, f::kSize), 99u);
}

TEST(FormatWriter, AnEditRecordsOnlyTheValuesItChanges) {
    // A file header and a properties chunk from offset 100 on.
    std::string bytes = realmedia::ChunkBytes(realmedia::kRmfId, realmedia::kRmfBytes) +
                        realmedia::ChunkBytes(realmedia::kPropId, realmedia::kPropBytes);
    // Index 18 in the string is offset 118 in the file, just behind the 18-byte file header. The
    // 90 becomes the value that the edit later reports as before.
    realmedia::PutField(bytes, 18, f::kPropNumPackets, 90);
    const std::string original = bytes;
    // The 100 is the file offset of the first byte in the string, so Set and Get take file
    // offsets: 118 leads to index 18.
    realmedia::FieldEditor edit(bytes, 100);
    edit.Set(118, f::kPropNumPackets, 90); // as it is: no change
    // The new chunk already holds zero here, so this call records nothing either.
    edit.Set(118, f::kPropDuration, 0);
    edit.Set(118, f::kPropNumPackets, 20);
    edit.Set(100, f::kNumHeaders, 6);
    // ASSERT, because the lines below index both elements.
    ASSERT_EQ(edit.Changes().size(), 2u);
    // Changes keep the order of the Set calls, not of the offsets: PROP at 118 comes before .RMF
    // at 100.
    const realmedia::FieldChange& count = edit.Changes()[0];
    EXPECT_EQ(count.chunk, "PROP");
    EXPECT_EQ(count.field, "num_packets");
    // The offset is that of the field in the file: 118 + 26 = 144, which is index 44 in the
    // string.
    EXPECT_EQ(count.offset, 118u + 26);
    EXPECT_EQ(count.width, 4u);
    EXPECT_EQ(count.before, 90);
    EXPECT_EQ(count.after, 20);
    EXPECT_FALSE(count.stream);
    EXPECT_EQ(edit.Changes()[1].chunk, ".RMF");
    // Get sees the pending edit, not the 90 the string began with.
    EXPECT_EQ(edit.Get(118, f::kPropNumPackets), 20u);
    // Only the bytes of the two fields differ.
    const std::string edited = edit.Bytes();
    for (std::size_t at = 0; at < original.size(); ++at) {
        if (original[at] != edited[at]) {
            // Bytes 14 to 17 hold the header count and bytes 44 to 47 the packet count; a
            // difference elsewhere means that an edit spilled over.
            EXPECT_TRUE((at >= 14 && at < 18) || (at >= 44 && at < 48)) << at;
        }
    }
}

} // namespace
