// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/ByteCursor.h"
#include "realmedia/Fields.h"

#include <cstdint>
#include <optional>
#include <string>

// The chunks of a RealMedia file as their sizes lay them out, and readers for the heads of the
// records that the check, the measurement and the repair need beyond the field-by-field header
// reading (ChunkReaders.h, which reads field after field and never uses a size).
//
// Every chunk begins with the same 10 bytes: a four-letter identifier, a 32-bit size that counts
// the whole chunk with these bytes, and a 16-bit object version. Numbers are big-endian.
namespace realmedia {

inline constexpr std::uint32_t kRmfId = FourCC(".RMF");
inline constexpr std::uint32_t kPropId = FourCC("PROP");
inline constexpr std::uint32_t kContId = FourCC("CONT");
inline constexpr std::uint32_t kMdprId = FourCC("MDPR");
inline constexpr std::uint32_t kDataId = FourCC("DATA");
inline constexpr std::uint32_t kIndxId = FourCC("INDX");

// identifier, size, object version
inline constexpr std::uint64_t kChunkHeadBytes = field::kObjectVersion.End();
// + number of packets, next DATA chunk
inline constexpr std::uint64_t kDataHeadBytes = field::kDataNextData.End();
// + entries, stream, next INDX chunk
inline constexpr std::uint64_t kIndexHeadBytes = field::kIndexNextIndex.End();
// version, timestamp, offset, number
inline constexpr std::uint64_t kIndexEntryBytes = field::kEntryPacketNumber.End();
// the MDPR head up to the stream name
inline constexpr std::uint64_t kMdprFixedBytes = field::kMdprDuration.End();
static_assert(kChunkHeadBytes == 10 && kDataHeadBytes == 18 && kIndexHeadBytes == 20 &&
              kIndexEntryBytes == 14 && kMdprFixedBytes == 40);

// "PROP", or "0x" and the hexadecimal bytes in file order when the identifier is not printable.
std::string ChunkName(std::uint32_t id);

// The common head of one chunk.
struct ChunkHead {
    std::uint32_t id = 0; // as FourCC writes it
    std::uint64_t offset = 0;
    std::uint32_t size = 0; // the whole chunk, with its head
    std::uint16_t objectVersion = 0;

    std::uint64_t End() const { return offset + size; }
};

// Walks the chunks from an offset (0, the file header, by default) by their sizes: each Next()
// gives the head at the walk's position and moves past the chunk. It goes on after DATA to what
// follows (INDX, RMMD, a tag, ...) and needs no more memory however many chunks there are.
//
// A head is given whenever its 10 bytes are in the file, also when its size runs past the end
// (see Cut) or is smaller than a head; after such a chunk the walk has ended. Seek lets a caller
// that knows better (the DATA offset of the properties chunk, say) go on elsewhere.
class ChunkWalk {
public:
    enum class End {
        None,      // not ended yet
        FileEnd,   // the last chunk ended exactly at the end of the file
        CutHead,   // the file ends inside the 10 bytes of a head, at At()
        CutChunk,  // the last chunk given runs past the end of the file
        SmallSize, // the last chunk given has a size smaller than a chunk head
    };

    explicit ChunkWalk(FileReader& file, std::uint64_t from = 0);

    // The next chunk head, or nothing when the walk has ended (Ended() says why).
    std::optional<ChunkHead> Next();
    void Seek(std::uint64_t offset);

    End Ended() const { return m_end; }
    // The walk's position: where the next head is read, or where the file ended inside a head.
    std::uint64_t At() const { return m_at; }
    // Whether chunk runs past the end of the file.
    bool Cut(const ChunkHead& chunk) const;

private:
    FileReader& m_file;
    std::uint64_t m_at;
    End m_end = End::None;
};

// The head of a DATA chunk; its packets follow it.
struct DataHead {
    ChunkHead chunk;
    std::uint32_t packetCount = 0;
    std::uint32_t nextData = 0; // offset of a further DATA chunk, 0 for none
};

// The head of an INDX chunk; entryCount entries of kIndexEntryBytes follow it.
struct IndexHead {
    ChunkHead chunk;
    std::uint32_t entryCount = 0;
    std::uint16_t stream = 0;
    std::uint32_t nextIndex = 0; // offset of the next INDX chunk, 0 for none
};

// One entry of an INDX chunk: where a packet of the chunk's stream (mostly a keyframe) is.
struct IndexEntry {
    std::uint16_t objectVersion = 0;
    std::uint32_t timestamp = 0; // ms
    std::uint32_t offset = 0;    // of the packet head
    std::uint32_t packetNumber = 0;
};

// The fixed head of an MDPR chunk, up to the stream name (the texts and the type-specific data
// that follow are for ChunkReaders.h).
struct MdprHead {
    ChunkHead chunk;
    std::uint16_t stream = 0;
    std::uint32_t maxBitRate = 0;
    std::uint32_t avgBitRate = 0;
    std::uint32_t maxPacketSize = 0;
    std::uint32_t avgPacketSize = 0;
    std::uint32_t startTime = 0;
    std::uint32_t preroll = 0;
    std::uint32_t duration = 0;
};

// The record readers. Each reads from the cursor's position (the chunk's identifier; for an
// entry, its first byte) and leaves the cursor after the record. They never fail: a record the
// file cuts reads as zero from the cut on, and the cursor's Short() names the first field that
// was cut. The identifier is read, not tested.
ChunkHead ReadChunkHead(ByteCursor& cursor);
DataHead ReadDataHead(ByteCursor& cursor);
IndexHead ReadIndexHead(ByteCursor& cursor);
IndexEntry ReadIndexEntry(ByteCursor& cursor);
MdprHead ReadMdprHead(ByteCursor& cursor);

// The chunk identifier at offset, 0 when the file ends before its 4 bytes.
std::uint32_t IdentifierAt(FileReader& file, std::uint64_t offset);

// "the file ends inside the number of packets at offset 50": a short read in words.
std::string ShortReadText(const ShortRead& cut);

} // namespace realmedia
