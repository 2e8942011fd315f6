// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Chunks.h"

#include <cstdint>
#include <optional>
#include <vector>

// The DATA chunks of a file: the first where the properties chunk puts it, each further one
// where the one before it points with its next-chunk offset.
namespace realmedia {

class FileReader;

struct DataChain {
    std::vector<DataHead> chunks; // in chain order; empty when no DATA chunk is at the start
    // Set when a next-chunk offset points at no whole DATA head, or back to or before the chunk
    // that names it: the offset named, and the chunk that names it.
    std::optional<std::uint64_t> brokenAt;
    std::uint64_t brokenFrom = 0;
};

// A chain longer than this is taken as broken where it passes it.
inline constexpr std::size_t kMaxDataChunks = 65536;

// Follows the chain from the DATA chunk at offset first.
DataChain ReadDataChain(FileReader& file, std::uint64_t first);

// The packet offsets a chunk's packets may take: from after its head to where its size says it
// ends (the end of the file, when that is sooner or the size is less than its head).
inline std::uint64_t PacketsEnd(const DataHead& head, std::uint64_t fileSize) {
    if (head.chunk.size < kDataHeadBytes || head.chunk.End() > fileSize) {
        return fileSize;
    }
    return head.chunk.End();
}

} // namespace realmedia
