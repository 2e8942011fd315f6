// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Records.h"
#include "realmedia/StreamLayouts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The lanes of a file's streams, set up alike by all that assemble or decode frames: the frame
// lists, the frames' bytes and the decoding. A stream has one lane; a multi-rate stream has one
// for each of the first kMeasuredSubstreams substreams of its table (as the streams' measurement
// counts them); a file has at most kMostLanes, given in MDPR order. The others are left out.
namespace frames {

// The lanes of a file at most: 256 multi-rate streams of 64 substreams.
inline constexpr std::size_t kMostLanes = 16384;

struct LaneStream {
    std::int16_t number = 0;
    std::size_t chunk = 0; // its place among the MDPR chunks
    bool multiRate = false;
    std::vector<std::uint16_t> ruleSubstreams; // multi-rate, with lanes: the substream of each rule
    // The type-specific data of each lane, into the MDPR chunk: the stream's own block, or its
    // first substreams'.
    std::vector<std::string_view> blocks;
};

struct LaneTable {
    std::vector<LaneStream> streams; // in MDPR order
    std::uint64_t leftOut = 0;       // the substreams without a lane
};

// The multi-rate tables as the lanes read them: the blocks of the first kMeasuredSubstreams
// substreams of each, kMostLanes in all. Decoded once, they serve the measurement too.
realmedia::MultiRateTables LaneTables(const std::vector<realmedia::MdprHeader>& streams);

// The lanes of the streams whose chunks wants takes, each described by the first such chunk of
// its number; tables: LaneTables of the same chunks. Its views point into the chunks.
LaneTable LanesOf(const std::vector<realmedia::MdprHeader>& streams,
                  const realmedia::MultiRateTables& tables,
                  bool (*wants)(const realmedia::MdprHeader&));

} // namespace frames
