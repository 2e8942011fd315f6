// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/DataChain.h"

#include "realmedia/FileReader.h"

namespace realmedia {

// Collects the heads of a file's DATA chunks by following each head's next-chunk offset until it
// is 0 or the chain breaks. A break keeps the chunks read so far.
DataChain ReadDataChain(FileReader& file, std::uint64_t first) {
    DataChain chain;
    std::uint64_t at = first;
    while (true) {
        ByteCursor in(file, at);
        const DataHead head = ReadDataHead(in);
        if (!in.Whole() || head.chunk.id != kDataId) {
            // A failure at the very first offset leaves the chain empty and is not marked as a
            // break.
            if (!chain.chunks.empty()) {
                chain.brokenAt = at;
                chain.brokenFrom = chain.chunks.back().chunk.offset;
            }
            return chain;
        }
        chain.chunks.push_back(head);
        if (head.nextData == 0) {
            return chain;
        }
        // Offsets must strictly grow, so a chain cannot loop.
        if (head.nextData <= at || chain.chunks.size() == kMaxDataChunks) {
            chain.brokenAt = head.nextData;
            chain.brokenFrom = at;
            return chain;
        }
        at = head.nextData;
    }
}

} // namespace realmedia
