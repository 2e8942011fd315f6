// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a repaired copy back on its own terms, for the tests: every chunk by its size, the
// packets of its DATA chunk by their lengths, the INDX chain from the properties chunk's index
// offset. Every rule a copy must keep that fails is an ADD_FAILURE.
#include "realmedia/FormatWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace repair_test {

inline std::uint32_t Be32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3]));
}

inline std::uint16_t Be16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) << 8 |
                                      static_cast<std::uint8_t>(b[at + 1]));
}

struct CopiedPacket {
    std::size_t at = 0;
    std::size_t length = 0;
    std::uint16_t stream = 0;
    std::uint32_t timestamp = 0;
};

struct CopyLayout {
    std::vector<std::string> chunks; // identifiers in file order
    std::vector<CopiedPacket> packets;
    std::string packetBytes; // the DATA chunk's packets, heads and all
    std::size_t indexEntries = 0;
    std::size_t dataAt = 0;
    std::uint32_t propDuration = 0;
    std::vector<std::uint32_t> mdprDurations;
};

// tailBytes: how many bytes of kept metadata end the copy.
inline CopyLayout ReadCopy(const std::string& copy, std::size_t tailBytes) {
    CopyLayout layout;
    std::size_t prop = 0;
    std::size_t data = 0;
    std::size_t at = 0;
    const std::size_t end = copy.size() - tailBytes;
    while (at + 8 <= end) {
        const std::string id = copy.substr(at, 4);
        const std::uint32_t size = Be32(copy, at + 4);
        layout.chunks.push_back(id);
        if (size < 8 || size > end - at) {
            ADD_FAILURE() << id << " at " << at << " has size " << size;
            return layout;
        }
        if (id == "PROP") {
            prop = at;
            layout.propDuration = Be32(copy, at + 30);
        } else if (id == "MDPR") {
            layout.mdprDurations.push_back(Be32(copy, at + 36));
        } else if (id == "DATA") {
            data = at;
            layout.dataAt = at;
            for (std::size_t p = at + 18; p < at + size;) {
                const std::size_t length = Be16(copy, p + 2);
                if (length < 12 || length > at + size - p) {
                    ADD_FAILURE() << "a packet at " << p << " of length " << length;
                    return layout;
                }
                layout.packets.push_back({p, length, Be16(copy, p + 4), Be32(copy, p + 6)});
                p += length;
            }
            layout.packetBytes = copy.substr(at + 18, size - 18);
            EXPECT_EQ(Be32(copy, at + 10), layout.packets.size()) << "the DATA chunk's count";
            EXPECT_EQ(Be32(copy, at + 14), 0u) << "the DATA chunk's next offset";
        }
        at += size;
    }
    EXPECT_EQ(at, end) << "the chunks' sizes add up to the file, the metadata after them";
    EXPECT_EQ(std::count(layout.chunks.begin(), layout.chunks.end(), "DATA"), 1);
    EXPECT_EQ(Be32(copy, prop + 26), layout.packets.size()) << "the properties chunk's count";
    EXPECT_EQ(Be32(copy, prop + 42), data) << "the properties chunk's data offset";

    // The index chain, each entry at the head of a packet of its stream.
    std::size_t indx = Be32(copy, prop + 38);
    while (indx != 0) {
        if (indx + 20 > end || copy.compare(indx, 4, "INDX") != 0) {
            ADD_FAILURE() << "no INDX chunk at " << indx;
            break;
        }
        const std::uint32_t count = Be32(copy, indx + 10);
        const std::uint16_t stream = Be16(copy, indx + 14);
        EXPECT_EQ(Be32(copy, indx + 4), 20 + 14 * count);
        for (std::uint32_t e = 0; e < count; ++e) {
            const std::size_t entry = indx + 20 + 14 * e;
            const std::uint32_t offset = Be32(copy, entry + 6);
            const auto packet = std::find_if(layout.packets.begin(), layout.packets.end(),
                                             [&](const CopiedPacket& p) { return p.at == offset; });
            if (packet == layout.packets.end()) {
                ADD_FAILURE() << "entry " << e << " of stream " << stream << " points at " << offset
                              << ", at no packet head";
                continue;
            }
            EXPECT_EQ(packet->stream, stream);
            EXPECT_EQ(packet->timestamp, Be32(copy, entry + 2));
            EXPECT_EQ(static_cast<std::size_t>(packet - layout.packets.begin()),
                      Be32(copy, entry + 10))
                << "the packets before entry " << e << " of stream " << stream;
        }
        layout.indexEntries += count;
        indx = Be32(copy, indx + 16);
    }
    return layout;
}

// "PROP.num_packets", "MDPR1.duration", "INDX0.entries": a change as the tables name it.
inline std::string ChangeName(const realmedia::FieldChange& change) {
    return change.chunk + (change.stream ? std::to_string(*change.stream) : "") + "." +
           change.field;
}

// The rule of a copy: its header chunks and its DATA chunk's head are the original's, byte for
// byte and at the same offsets, but for the fields that changes lists, which hold their values
// before in the original and after in the copy; each listed INDX chunk is in the copy with its
// entries. The list is in file order.
inline void ExpectOnlyListedChanges(const std::string& original, const std::string& copy,
                                    std::size_t dataAt,
                                    const std::vector<realmedia::FieldChange>& changes) {
    const std::size_t headEnd = dataAt + 18;
    ASSERT_LE(headEnd, std::min(original.size(), copy.size()));
    std::vector<bool> listed(headEnd, false);
    std::uint64_t previous = 0;
    for (const realmedia::FieldChange& c : changes) {
        SCOPED_TRACE(ChangeName(c) + " at " + std::to_string(c.offset));
        EXPECT_GE(c.offset, previous) << "in file order";
        previous = c.offset;
        if (c.chunk == "INDX") {
            if (c.after) {
                EXPECT_EQ(copy.compare(c.offset, 4, "INDX"), 0);
                EXPECT_EQ(Be32(copy, c.offset + 10), static_cast<std::uint32_t>(*c.after));
                EXPECT_EQ(c.width, 20 + 14 * static_cast<std::uint64_t>(*c.after));
            }
            continue;
        }
        ASSERT_TRUE(c.before && c.after);
        EXPECT_NE(*c.before, *c.after) << "a change changes something";
        ASSERT_LE(c.offset + c.width, headEnd);
        const auto value = [&c](const std::string& bytes) {
            return c.width == 2 ? Be16(bytes, c.offset) : Be32(bytes, c.offset);
        };
        EXPECT_EQ(value(original), static_cast<std::uint32_t>(*c.before));
        EXPECT_EQ(value(copy), static_cast<std::uint32_t>(*c.after));
        std::fill(listed.begin() + static_cast<std::ptrdiff_t>(c.offset),
                  listed.begin() + static_cast<std::ptrdiff_t>(c.offset + c.width), true);
    }
    for (std::size_t at = 0; at < headEnd; ++at) {
        if (!listed[at] && original[at] != copy[at]) {
            ADD_FAILURE() << "byte " << at << " changed, and no change lists it";
            return;
        }
    }
}

} // namespace repair_test
