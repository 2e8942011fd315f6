// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Findings.h"
#include "integrity/StreamTally.h"
#include "realmedia/Chunks.h"
#include "realmedia/FileReader.h"
#include "realmedia/Records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The INDX chunks: their chain is read before the packet walk, and their entries are held
// against the packets as the walk reaches them, a few entries of each chunk at a time.
namespace integrity {

// INDX chunks checked against the packets (one per stream), and chunks visited along the chain
// before the walk along it stops: both bound the time and memory a hostile chain can take.
inline constexpr std::size_t kCheckedIndexChunks = 256;
inline constexpr std::size_t kVisitedIndexChunks = 1024;

class IndexCheck {
public:
    IndexCheck(realmedia::FileReader& side, Findings& findings)
        : m_side(side), m_findings(findings) {}

    // Follows the chain from the properties chunk's index offset, or from an INDX chunk right
    // after the DATA chunk (dataEnd, when the DATA chunk's size is sound). Links each stream of
    // the tally to its INDX chunk.
    void ReadChain(const std::optional<realmedia::PropHeader>& prop,
                   std::optional<std::uint64_t> dataEnd, StreamTally& tally);

    // The INDX chunk of stream, for a stream learnt from its packets; -1 for none.
    int ChunkOf(std::int16_t stream) const;

    // The sound packet at offset, the packetNumber-th of the walk, of a stream whose INDX chunk
    // is chunk. numbersKnown is false after a damaged range, when packet numbers are not known.
    void Match(int chunk, std::uint64_t offset, std::int32_t timestamp, std::uint64_t packetNumber,
               bool numbersKnown);

    // After the walk: entries left over, the tallies, and streams with keyframes but no INDX
    // chunk. whole: the DATA chunk was walked to its end.
    void Finish(bool whole, const std::optional<realmedia::PropHeader>& prop,
                const StreamTally& tally);

private:
    static constexpr std::size_t kEntriesBuffered = 64;

    // One INDX chunk, its entries read a few at a time as the packet walk reaches their offsets.
    struct Chunk {
        std::uint64_t at = 0;
        std::int16_t stream = 0;
        std::uint64_t entriesAt = 0;
        std::uint64_t count = 0;
        std::uint64_t read = 0; // entries taken from the file so far
        std::array<std::uint8_t, kEntriesBuffered * realmedia::kIndexEntryBytes> buffer{};
        std::size_t buffered = 0;
        std::size_t used = 0;
        bool pending = false;
        realmedia::IndexEntry next;
        std::uint64_t nextNumber = 0; // 0-based place of next in the chunk
        std::uint32_t lastOffset = 0;
    };

    // What one kind of entry fault has had: how often, and where first.
    struct Tally {
        std::int64_t count = 0;
        std::uint64_t firstChunk = 0;
        std::uint64_t firstEntry = 0;
        std::string firstText;
    };

    std::uint64_t Start(const std::optional<realmedia::PropHeader>& prop,
                        std::optional<std::uint64_t> dataEnd);
    // Takes the chunk's next entry from the file into chunk.next.
    void Advance(Chunk& chunk);
    void Note(Tally& tally, const Chunk& chunk, std::uint64_t number, std::string text);
    void Report(const Tally& tally, const std::string& one, const std::string& many);

    realmedia::FileReader& m_side;
    Findings& m_findings;
    std::vector<Chunk> m_chunks;
    bool m_beyondEnd = false;
    Tally m_misplaced, m_wrongTime, m_wrongNumber, m_outOfOrder;
};

} // namespace integrity
