// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Layouts of type-specific data that carry more than one codec block or describe other
// streams: the multi-rate ("MLTI") table of a physical stream and the stream table of a
// logical stream. Numbers are big-endian. A block cut short keeps what it has and says so.
namespace realmedia {

// "MLTI", the rule count R, R substream numbers (one per rule), the substream count S, then S
// times a 4-byte length and that many bytes of ordinary type-specific data.
struct MultiRate {
    std::vector<std::uint16_t> ruleSubstreams; // the substream of each rule
    // The first substreams' blocks, as many as were asked for, into the decoded block; the last
    // of the table may be cut.
    std::vector<std::string_view> blocks;
    std::size_t substreams = 0; // the substreams whose length is whole, their blocks kept or not
    bool cut = false;           // the block ended inside the table
};

bool StartsMultiRate(std::string_view block);
// nullopt for a block that does not start with "MLTI". Keeps the blocks of the first keep
// substreams and counts the others: a table may list 65,535, and its reader may want a few.
std::optional<MultiRate> DecodeMultiRate(std::string_view block,
                                         std::size_t keep = static_cast<std::size_t>(-1));

// The multi-rate tables of a file's MDPR chunks, each decoded once for all the parts of a run
// that read it. A table keeps its rules, its substream count and the blocks of its first
// perTable substreams, as long as the tables before it leave some of inAll: the most blocks any
// of those parts takes (the lanes of the frames, the decoding and the measurement are bounded
// so). Its views point into the chunks, which must outlive it and stay where they are.
class MultiRateTables {
public:
    MultiRateTables(const std::vector<MdprHeader>& streams, std::size_t perTable,
                    std::size_t inAll);
    // The table of streams[i]; nullptr when its block does not start with "MLTI".
    const MultiRate* Of(std::size_t i) const {
        return i < m_of.size() && m_of[i] != 0 ? &m_tables[m_of[i] - 1] : nullptr;
    }

private:
    std::vector<MultiRate> m_tables;
    std::vector<std::uint32_t> m_of; // for each chunk: 1 + its place in m_tables, 0 for none
};

// Size, version, the physical stream count N, N stream numbers, N data offsets, the rule count
// R, R physical streams (one per rule), then the property count and the properties.
struct LogicalStream {
    std::uint16_t version = 0;
    std::vector<std::uint16_t> streams;
    std::vector<std::uint32_t> dataOffsets;
    std::vector<std::uint16_t> ruleStreams;
    std::uint16_t propertyCount = 0;
    std::size_t propertiesAt = 0; // 0-based offset of the first property in the block
    bool cut = false;
};

LogicalStream DecodeLogicalStream(std::string_view block);

// "logical-" MIME types describe other streams; "logical-fileinfo" is the file information.
bool IsLogicalMimeType(std::string_view mimeType);
// The single-rate type a multi-rate one stands for, upper case: "audio/x-pn-multirate-realaudio"
// gives "AUDIO/X-PN-REALAUDIO" and its "logical-" form "LOGICAL-AUDIO/X-PN-REALAUDIO", and
// likewise for video; any other type comes back upper-cased.
std::string MediaMimeType(std::string_view mimeType);

// The four characters after "VIDO" in a RealVideo block (RV10 to RV40); empty without "VIDO".
std::string VideoCodec(std::string_view block);

} // namespace realmedia
