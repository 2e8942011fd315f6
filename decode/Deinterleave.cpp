// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/Deinterleave.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace decode {

namespace {

// The pairs of nibble blocks Sipro's interleaving swaps, of the 96 of a block.
constexpr std::array<std::array<std::uint8_t, 2>, 38> kSiprSwaps = {{
    {0, 63},  {1, 22},  {2, 44},  {3, 90},  {5, 81},  {7, 31},  {8, 86},  {9, 58},
    {10, 36}, {12, 68}, {13, 39}, {14, 73}, {15, 53}, {16, 69}, {17, 57}, {19, 88},
    {20, 34}, {21, 71}, {24, 46}, {25, 94}, {26, 54}, {28, 75}, {29, 50}, {32, 70},
    {33, 92}, {35, 74}, {38, 85}, {40, 56}, {42, 87}, {43, 65}, {45, 59}, {48, 79},
    {49, 93}, {51, 89}, {55, 95}, {61, 76}, {67, 83}, {77, 80},
}};

} // namespace

// Rebuilds blocks of interleaved audio so that frames can be cut from them in decoding order. The
// constructor settles whether the setup's sizes fit its interleaver and allocates the block, or
// leaves a reason in m_unusable that makes Add ignore its packets. Copy places pieces of a packet
// in the block as Add directs, and ReorderSipr does Sipr's last step on a full block.
Deinterleaver::Deinterleaver(const StreamSetup& setup) : m_setup(setup) {
    const std::size_t h = setup.subPacketH;
    const std::size_t w = setup.frameBytes;
    switch (setup.interleave) {
    case Interleave::None:
    case Interleave::Vbr:
        return;
    case Interleave::Unknown:
        m_unusable = "an interleaver Korvane does not know: " + setup.interleaver;
        return;
    case Interleave::Int4: {
        const std::size_t cfs = setup.codedFrameBytes;
        // A packet carries h / 2 coded frames, hence cfs * h == 2 * w. With h = 4 and w = 80, cfs
        // is 40: packet 3 puts its second frame at 1 * 160 + 3 * 40 = 280, ending exactly at the
        // block's 320 bytes.
        if (cfs == 0 || cfs > w || h <= 1 || cfs * h != 2 * w) {
            m_unusable = "interleaving fields that do not fit together";
        }
        break;
    }
    case Interleave::Genr: {
        const std::size_t sps = setup.subPacketBytes;
        if (sps == 0 || sps > w || w % sps != 0) {
            m_unusable = "interleaving fields that do not fit together";
        }
        break;
    }
    case Interleave::Sipr:
        break;
    }
    // A zero blockAlign would keep Add's emitting loop from advancing, and a block smaller than
    // blockAlign would yield no unit.
    if (m_unusable.empty() &&
        (setup.blockAlign == 0 || h == 0 || w * h > kMostBlockBytes || w * h < setup.blockAlign)) {
        m_unusable = "interleaving fields that do not fit together";
    }
    if (m_unusable.empty()) {
        m_block.assign(w * h, 0);
    }
}

void Deinterleaver::Copy(std::span<const std::uint8_t> payload, std::size_t from, std::size_t to,
                         std::size_t n) {
    if (to >= m_block.size()) {
        return;
    }
    n = std::min(n, m_block.size() - to);
    // With a 50-byte payload, from 40 and n 20, ten bytes are copied and ten zeroed.
    const std::size_t have = from < payload.size() ? std::min(n, payload.size() - from) : 0;
    if (have > 0) {
        std::memcpy(m_block.data() + to, payload.data() + from, have);
    }
    std::fill(m_block.begin() + static_cast<std::ptrdiff_t>(to + have),
              m_block.begin() + static_cast<std::ptrdiff_t>(to + n), std::uint8_t{0});
}

// For a 480-byte block bs is 10, so the pair {0, 63} exchanges nibbles 0-9 with 630-639. Even
// nibble numbers are a byte's low half.
void Deinterleaver::ReorderSipr() {
    // Nibbles per block of the 96: the swaps exchange whole blocks of them.
    const std::size_t bs = std::size_t{m_setup.subPacketH} * m_setup.frameBytes * 2 / 96;
    std::uint8_t* buf = m_block.data();
    const auto nibble = [buf](std::size_t i) {
        return (unsigned{buf[i >> 1]} >> (4 * (i & 1))) & 0xFU;
    };
    const auto put = [buf](std::size_t i, unsigned value) {
        const unsigned shift = 4 * (i & 1);
        // The mask keeps the byte's other nibble: 0xF0 for shift 0, 0x0F for shift 4.
        buf[i >> 1] =
            static_cast<std::uint8_t>((value << shift) | (buf[i >> 1] & (0xF0U >> shift)));
    };
    for (const auto& swap : kSiprSwaps) {
        std::size_t i = bs * swap[0];
        std::size_t o = bs * swap[1];
        for (std::size_t j = 0; j < bs; ++j, ++i, ++o) {
            const unsigned x = nibble(i);
            const unsigned y = nibble(o);
            put(o, x);
            put(i, y);
        }
    }
}

} // namespace decode
