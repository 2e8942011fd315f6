// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/StreamLayouts.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"

#include <algorithm>

namespace realmedia {

namespace {

// count items that read() takes from in, as far as in holds whole ones.
template <typename Read>
auto ReadList(ByteCursor& in, std::uint32_t count, Read read) {
    // decltype only takes the type of read's result; it does not call it, so the cursor stays put.
    std::vector<decltype(read())> items;
    items.reserve(count); // at most 65,535
    for (std::uint32_t i = 0; i < count && in.Whole(); ++i) {
        auto item = read();
        // An item that runs into the end of the data is dropped instead of being stored half read:
        // with a count of 3 and 5 bytes left, 16-bit items give two entries.
        if (in.Whole()) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

} // namespace

bool StartsMultiRate(std::string_view block) {
    // substr shortens its count on a block under 4 bytes, so a short or empty block compares
    // unequal and does not throw.
    return block.substr(0, 4) == "MLTI";
}

std::optional<MultiRate> DecodeMultiRate(std::string_view block, std::size_t keep) {
    if (!StartsMultiRate(block)) {
        return std::nullopt;
    }
    ByteCursor in = CursorOver(block);
    in.Skip(4, "identifier");
    MultiRate multi;
    // The rule count is an argument, so it is taken from the cursor before ReadList reads the
    // first rule.
    multi.ruleSubstreams =
        ReadList(in, in.Unsigned16("rule count"), [&] { return in.Unsigned16("rule substream"); });
    // A block's length must be whole; its bytes may be cut short by the end of the data.
    const std::uint16_t substreams = in.Unsigned16("substream count");
    multi.blocks.reserve(std::min<std::size_t>(substreams, keep));
    for (std::uint32_t i = 0; i < substreams && in.Whole(); ++i) {
        const std::uint32_t length = in.Unsigned32("substream length");
        if (!in.Whole()) {
            break;
        }
        // Counted once the length is whole and before the data is taken, so a substream whose data
        // is cut still counts: a length of 100 with 40 bytes left adds one and sets cut below.
        ++multi.substreams;
        if (multi.blocks.size() < keep) {
            multi.blocks.push_back(in.Bytes(length, "substream data"));
        } else {
            in.Skip(length, "substream data");
        }
    }
    multi.cut = !in.Whole();
    return multi;
}

MultiRateTables::MultiRateTables(const std::vector<MdprHeader>& streams, std::size_t perTable,
                                 std::size_t inAll) {
    m_of.resize(streams.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // The subtraction cannot wrap, because a table adds at most keep blocks to kept. With
        // perTable 4 and inAll 6, a first table of 5 substreams keeps 4 and the next at most 2;
        // once nothing is left, later tables still record their rules and counts.
        const std::size_t keep = std::min(perTable, inAll - kept);
        if (std::optional<MultiRate> multi = DecodeMultiRate(streams[i].typeSpecificData, keep)) {
            kept += multi->blocks.size();
            m_tables.push_back(std::move(*multi));
            // An index stays right when m_tables reallocates as it grows, where a pointer would
            // dangle. Taking the size after the push gives place plus 1, leaving 0 for chunks
            // without a table.
            m_of[i] = static_cast<std::uint32_t>(m_tables.size());
        }
    }
}

LogicalStream DecodeLogicalStream(std::string_view block) {
    ByteCursor in = CursorOver(block);
    LogicalStream logical;
    // Read only to move the cursor to the version; the value is not kept.
    in.Unsigned32("size");
    logical.version = in.Unsigned16("version");
    const std::uint16_t count = in.Unsigned16("physical stream count");
    logical.streams = ReadList(in, count, [&] { return in.Unsigned16("stream number"); });
    logical.dataOffsets = ReadList(in, count, [&] { return in.Unsigned32("data offset"); });
    logical.ruleStreams =
        ReadList(in, in.Unsigned16("rule count"), [&] { return in.Unsigned16("rule stream"); });
    logical.propertyCount = in.Unsigned16("property count");
    // The clamp keeps the offset usable for substr even on a cut block. With no streams and no
    // rules it is 12, the 1-based 13 of DecodeFileInfo; one stream and one rule make it 20.
    logical.propertiesAt =
        static_cast<std::size_t>(std::min<std::uint64_t>(in.Position(), block.size()));
    logical.cut = !in.Whole();
    return logical;
}

bool IsLogicalMimeType(std::string_view mimeType) {
    return UpperAscii(std::string(mimeType.substr(0, 8))) == "LOGICAL-";
}

std::string MediaMimeType(std::string_view mimeType) {
    std::string type = UpperAscii(std::string(mimeType));
    const bool logical = type.starts_with("LOGICAL-");
    // This view points into type, so type must stay unchanged while media is in use.
    const std::string_view media = std::string_view(type).substr(logical ? 8 : 0);
    if (media == "AUDIO/X-PN-MULTIRATE-REALAUDIO") {
        return (logical ? "LOGICAL-" : "") + std::string(kAudioMimeType);
    }
    if (media == "VIDEO/X-PN-MULTIRATE-REALVIDEO") {
        return (logical ? "LOGICAL-" : "") + std::string(kVideoMimeType);
    }
    return type;
}

std::string VideoCodec(std::string_view block) {
    // The size test must come first: substr throws when its start lies past the end, and 12 bytes
    // guarantee all four codec characters.
    if (block.size() < 12 || block.substr(4, 4) != "VIDO") {
        return {};
    }
    return std::string(block.substr(8, 4));
}

} // namespace realmedia
