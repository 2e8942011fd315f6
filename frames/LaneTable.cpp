// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/LaneTable.h"

#include "measure/StreamMeasure.h"

#include <algorithm>
#include <optional>

namespace frames {

realmedia::MultiRateTables LaneTables(const std::vector<realmedia::MdprHeader>& streams) {
    return realmedia::MultiRateTables(streams, measure::kMeasuredSubstreams, kMostLanes);
}

LaneTable LanesOf(const std::vector<realmedia::MdprHeader>& streams,
                  const realmedia::MultiRateTables& tables,
                  bool (*wants)(const realmedia::MdprHeader&)) {
    LaneTable table;
    std::vector<bool> seen(std::size_t{1} << 16); // by stream number
    std::size_t lanes = 0;                        // given to the streams so far
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const realmedia::MdprHeader& mdpr = streams[i];
        const auto slot = static_cast<std::uint16_t>(mdpr.streamNumber);
        if (seen[slot] || !wants(mdpr)) {
            continue; // the first MDPR chunk of a stream number describes it
        }
        seen[slot] = true;
        LaneStream stream;
        stream.number = mdpr.streamNumber;
        stream.chunk = i;
        const realmedia::MultiRate* multi = tables.Of(i);
        const std::size_t count = multi != nullptr ? multi->substreams : 1;
        const std::size_t given =
            std::min({count, measure::kMeasuredSubstreams, kMostLanes - lanes});
        table.leftOut += count - given;
        lanes += given;
        if (multi != nullptr) {
            stream.multiRate = true;
            std::optional<realmedia::MultiRate> again;
            if (multi->blocks.size() < given) {
                // The tables spent their blocks on streams the lanes do not take (audio ones,
                // say): this table's are read again, as many as its lanes want.
                again = realmedia::DecodeMultiRate(mdpr.typeSpecificData, given);
                multi = &*again;
            }
            stream.blocks.assign(multi->blocks.begin(),
                                 multi->blocks.begin() + static_cast<std::ptrdiff_t>(given));
            if (given > 0) {
                stream.ruleSubstreams = multi->ruleSubstreams;
            }
        } else if (given > 0) {
            stream.blocks.push_back(mdpr.typeSpecificData);
        }
        table.streams.push_back(std::move(stream));
    }
    return table;
}

} // namespace frames
