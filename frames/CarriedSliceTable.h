// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace frames {

// The bytes of a payload's start that CarriesSliceTable reads at most: a subpacket header and
// the largest slice table.
inline constexpr std::size_t kSliceTableView = 16 + 1 + 8 * 256;

// Whether a RealVideo packet's payload (its first viewed bytes of size) opens with a frame
// whole in that one subpacket whose data begins with a slice table as a demuxer puts it before
// the data for a decoder (FrameBytes' layout): the count byte, the parts less one, then for each
// part 1 and its offset in the data, each 32-bit little-endian, the first offset 0, each one
// past the one before and inside the data after the table. A frame of one subpacket has one
// part, so a table of its own parts is none of the file's: it is a demuxer's output copied back
// into RealMedia with its table (as ffmpeg's -c copy writes), which no decoder reads right.
bool CarriesSliceTable(const std::uint8_t* payload, std::size_t viewed, std::size_t size);

} // namespace frames
