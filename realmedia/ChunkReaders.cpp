// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ChunkReaders.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Chunks.h"
#include "realmedia/FileReader.h"

#include <algorithm>
#include <span>

namespace realmedia {

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

namespace {

constexpr std::uint32_t kCont = FourCC("CONT");
constexpr std::uint32_t kMdpr = FourCC("MDPR");

// The decoders address the block with 16-bit positions and lengths, so no report they can
// finish reads past byte 65534; a longer block (a bogus length in a damaged file) is not held.
constexpr std::uint64_t kTypeSpecificKept = 65535;
// ReadEveryMdpr reads at most this much of one chunk, and at most this many chunks: one per
// stream number.
constexpr std::uint64_t kMaxMdprChunkRead = 40 + 2 * 256 + 4 + kTypeSpecificKept;
constexpr std::size_t kMaxMdprChunks = 65536;

namespace f = field;

RmfHeader ReadRmf(ByteCursor& in) {
    const std::uint64_t at = in.Position();
    RmfHeader h;
    h.objectId = in.Identifier();
    h.size = in.Signed(at, f::kSize);
    h.objectVersion = static_cast<std::int16_t>(in.Signed(at, f::kObjectVersion));
    h.fileVersion = in.Signed(at, f::kFileVersion);
    h.numHeaders = in.Signed(at, f::kNumHeaders);
    return h;
}

// Starts after the identifier, which the walk has read.
ContHeader ReadCont(ByteCursor& in, std::uint32_t id) {
    const std::uint64_t at = in.Position() - f::kId.width;
    ContHeader h;
    h.objectId = id;
    h.size = in.Signed(at, f::kSize);
    h.objectVersion = static_cast<std::int16_t>(in.Signed(at, f::kObjectVersion));
    h.titleLen = in.Number16();
    h.title = in.Text(h.titleLen, "the title");
    h.authorLen = in.Number16();
    h.author = in.Text(h.authorLen, "the author");
    h.copyrightLen = in.Number16();
    h.copyright = in.Text(h.copyrightLen, "the copyright");
    h.commentLen = in.Number16();
    h.comment = in.Text(h.commentLen, "the comment");
    return h;
}

// A negative type-specific length is the invalid-argument error, as the header reading has it;
// with emptyForNegative the block is empty instead.
MdprHeader ReadMdpr(ByteCursor& in, std::uint32_t id, bool emptyForNegative = false) {
    const std::uint64_t at = in.Position() - f::kId.width;
    MdprHeader h;
    h.objectId = id;
    h.size = in.Signed(at, f::kSize);
    h.objectVersion = static_cast<std::int16_t>(in.Signed(at, f::kObjectVersion));
    h.streamNumber = static_cast<std::int16_t>(in.Signed(at, f::kMdprStreamNumber));
    h.maxBitRate = in.Signed(at, f::kMdprMaxBitRate);
    h.avgBitRate = in.Signed(at, f::kMdprAvgBitRate);
    h.maxPacketSize = in.Signed(at, f::kMdprMaxPacketSize);
    h.avgPacketSize = in.Signed(at, f::kMdprAvgPacketSize);
    h.startTime = in.Signed(at, f::kMdprStartTime);
    h.preroll = in.Signed(at, f::kMdprPreroll);
    h.duration = in.Signed(at, f::kMdprDuration);
    h.streamNameSize = in.Length8();
    h.streamName = in.Text(h.streamNameSize, "the stream name");
    h.mimeTypeSize = in.Length8();
    h.mimeType = in.Text(h.mimeTypeSize, "the MIME type");
    h.typeSpecificLen = in.Number32();
    if (!(emptyForNegative && h.typeSpecificLen < 0)) {
        h.typeSpecificData =
            in.Text(h.typeSpecificLen, "the type-specific data", kTypeSpecificKept);
    }
    return h;
}

} // namespace

PropHeader ReadProp(ByteCursor& in) {
    const std::uint64_t at = in.Position();
    PropHeader h;
    h.objectId = in.Identifier();
    h.size = in.Signed(at, f::kSize);
    h.objectVersion = static_cast<std::int16_t>(in.Signed(at, f::kObjectVersion));
    h.maxBitRate = in.Signed(at, f::kPropMaxBitRate);
    h.avgBitRate = in.Signed(at, f::kPropAvgBitRate);
    h.maxPacketSize = in.Signed(at, f::kPropMaxPacketSize);
    h.avgPacketSize = in.Signed(at, f::kPropAvgPacketSize);
    h.numPackets = in.Signed(at, f::kPropNumPackets);
    h.duration = in.Signed(at, f::kPropDuration);
    h.preroll = in.Signed(at, f::kPropPreroll);
    h.indexOffset = in.Signed(at, f::kPropIndexOffset);
    h.dataOffset = in.Signed(at, f::kPropDataOffset);
    h.numStreams = static_cast<std::int16_t>(in.Signed(at, f::kPropNumStreams));
    h.flags = static_cast<std::int16_t>(in.Signed(at, f::kPropFlags));
    return h;
}

HeaderChunks ReadHeaderChunks(ByteCursor& in) {
    HeaderChunks chunks;
    chunks.rmf = ReadRmf(in);
    chunks.propAt = in.Position();
    chunks.prop = ReadProp(in);
    // Exactly two passes: the content description and the media-properties group may come in
    // either order. Anything else only has its identifier passed over.
    for (int pass = 0; pass < 2; ++pass) {
        const std::uint32_t id = in.Identifier();
        if (id == kCont) {
            chunks.cont = ReadCont(in, id);
        } else if (id == kMdpr) {
            for (int k = 1; k <= 3 && k <= chunks.prop.numStreams; ++k) {
                // The chunks of a group follow each other; only the first identifier is tested.
                const std::uint32_t slotId = (k == 1) ? id : in.Identifier();
                chunks.slotAt[static_cast<std::size_t>(k - 1)] = in.Position() - 4;
                chunks.slots[static_cast<std::size_t>(k - 1)] = ReadMdpr(in, slotId);
            }
        }
    }
    return chunks;
}

std::vector<MdprHeader> ReadEveryMdpr(FileReader& file) {
    std::vector<MdprHeader> streams;
    ChunkWalk walk(file);
    while (const std::optional<ChunkHead> chunk = walk.Next()) {
        if (chunk->id == kDataId) {
            break;
        }
        if (chunk->id == kMdprId) {
            // Within the chunk: a text or block that runs past its end holds what the chunk has,
            // so that tiny chunks cannot each claim a large block of what follows them.
            const std::uint64_t bytes = std::min<std::uint64_t>(
                chunk->size,
                std::min<std::uint64_t>(file.Size() - chunk->offset, kMaxMdprChunkRead));
            std::vector<std::uint8_t> body(static_cast<std::size_t>(bytes));
            file.ReadAt(chunk->offset, body.data(), body.size());
            ByteCursor in(std::span<const std::uint8_t>(body), chunk->offset);
            in.Identifier();
            streams.push_back(ReadMdpr(in, chunk->id, true));
            if (streams.size() == kMaxMdprChunks) {
                break;
            }
        }
    }
    return streams;
}

} // namespace realmedia
