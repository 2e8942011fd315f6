// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/CarriedSliceTable.h"

#include "frames/FrameAssembler.h"

#include <algorithm>

namespace frames {

namespace {

// Decides from the start of one payload whether it holds an entire frame that opens with a slice
// table. The subpacket header first settles the frame's length, then the table's entries are
// checked against that length. Nothing is kept between calls.
std::uint32_t Le32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

} // namespace

bool CarriesSliceTable(const std::uint8_t* payload, std::size_t viewed, std::size_t size) {
    // The clamp keeps the header inside size, so neither subtraction of headerBytes below can
    // wrap.
    viewed = std::min(viewed, size);
    Subpacket sub;
    if (!ReadSubpacket(payload, viewed, sub)) {
        return false;
    }
    // The frame's length, when this subpacket holds all of it.
    std::size_t length = size - sub.headerBytes;
    switch (sub.layout) {
    case Layout::Whole:
        break;
    case Layout::Multiple:
        length = std::min<std::size_t>(length, sub.frameBytes);
        break;
    case Layout::LastPart: // the last part is the first: the frame's one part
        if (sub.sequence != 1 || sub.second != sub.frameBytes || sub.frameBytes > length) {
            return false;
        }
        length = sub.frameBytes;
        break;
    case Layout::Partial:
        return false;
    }
    const std::uint8_t* data = payload + sub.headerBytes;
    const std::size_t inView = viewed - sub.headerBytes;
    if (inView < 1) {
        return false;
    }
    const std::size_t parts = std::size_t{data[0]} + 1;
    const std::size_t table = 1 + 8 * parts;
    // The table must be wholly in view and leave data behind it, which also keeps length - table
    // from wrapping. A count byte of 1 means 2 parts and a 17-byte table; in a 100-byte frame the
    // second offset may then be 1 to 82.
    if (table > inView || table >= length) {
        return false;
    }
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::uint8_t* entry = data + 1 + 8 * i;
        const std::uint32_t offset = Le32(entry + 4);
        if (Le32(entry) != 1 || (i == 0 ? offset != 0 : offset <= previous) ||
            offset >= length - table) {
            return false;
        }
        previous = offset;
    }
    return true;
}

} // namespace frames
