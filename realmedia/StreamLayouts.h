// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    std::vector<std::string_view> blocks;      // into the decoded block; the last may be cut
    bool cut = false;                          // the block ended inside the table
};

bool StartsMultiRate(std::string_view block);
// nullopt for a block that does not start with "MLTI".
std::optional<MultiRate> DecodeMultiRate(std::string_view block);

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
