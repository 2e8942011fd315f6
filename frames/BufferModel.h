// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/PacketHead.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// A player that plays a file as it arrives over a link: the file comes from its first byte at a
// constant rate R (bits per second), playback starts P ms after the first byte, and a packet
// plays at its timestamp (counted from the file's first packet) after the start; it must have
// arrived whole by then, that is by the time the byte at its end offset has arrived. Every
// packet of every stream shares the link. docs/buffer.md has the formulas.
namespace frames {

struct NamedLink {
    std::string_view name;
    std::int64_t bps;
};

// modem28, modem56, isdn, isdn2, dsl.
inline constexpr std::array<NamedLink, 5> kNamedLinks{
    {{"modem28", 28800}, {"modem56", 56000}, {"isdn", 64000}, {"isdn2", 128000}, {"dsl", 512000}}};

// The link rate of a text: bits per second, with an optional k (x 1000) or M (x 1,000,000)
// suffix after which decimals are allowed down to a whole bit per second (1.5M, 56.6k), or the
// name of a link; none for anything else, for 0 and for more than 2^31 - 1.
std::optional<std::int64_t> ParseLinkRate(std::string_view text);

struct LinkPreroll {
    std::string_view name;
    std::int64_t bps = 0;
    std::optional<std::int64_t> prerollNeededMs; // none without packets

    bool operator==(const LinkPreroll&) const = default;
};

struct BufferFigures {
    std::int64_t linkBps = 0;   // R
    std::int64_t prerollMs = 0; // P
    std::int64_t packets = 0;
    // The smallest P with no stall at R: max over packets of end x 8000 / R - timestamp, at
    // least 0, rounded up. None at a rate of 0 or without packets.
    std::optional<std::int64_t> prerollNeededMs;
    // The smallest R with no stall after P: max over packets of end x 8000 / (timestamp + P),
    // rounded up. None for P of 0 or less, for a packet due at or before the start, and without
    // packets.
    std::optional<std::int64_t> rateNeededBps;
    // The pauses at (R, P) of a player that waits for a late packet and plays on when it has
    // arrived, the clock shifted by the wait; packets are taken in file order. None at a rate
    // of 0.
    std::optional<std::int64_t> stalls;
    std::optional<std::int64_t> stallMs;        // rounded up
    std::optional<std::int64_t> longestStallMs; // rounded up
    std::optional<std::int64_t> firstStallMs;   // the playing position of the first; none without
    std::vector<LinkPreroll> links;             // prerollNeededMs at each named link

    bool operator==(const BufferFigures&) const = default;
};

// One packet as the buffer plays it: when it plays (ms after the first byte, the stalls before
// it included) and how many bytes had arrived beyond its end by then (0 when it stalled).
struct BufferPoint {
    double playMs = 0;
    double leadBytes = 0;
    bool stalled = false;
};

class BufferModel {
public:
    // rate 0: only what needs no rate is measured. A negative preroll counts as 0.
    BufferModel(std::int64_t linkBps, std::int64_t prerollMs);
    // Every point is kept for a picture of the buffer.
    void KeepPoints() { m_keepPoints = true; }

    // Every whole packet of the file, in file order. Inline: it runs for every packet.
    [[gnu::always_inline]] void Add(const realmedia::PacketHead& head);

    BufferFigures Figures() const;
    const std::vector<BufferPoint>& Points() const { return m_points; }

private:
    __extension__ typedef __int128 Wide;

    // What the packets so far leave, scaled by the rate R where it says so. Held in 64 bits
    // while the bounds below hold, in 128 bits from the first packet beyond them on.
    template <typename Int>
    struct Sums {
        // The largest end x 8000 - timestamp x R: the preroll needed, x R. The least there is
        // before the first packet, so that each packet only raises it.
        Int need;
        // The largest end x 8000 / (timestamp + P), as a fraction.
        Int rateNum = 0;
        Int rateDen = 1;
        Int shift = 0; // the stalls so far, x R
        Int longest = 0;
        // The same as need for each named link, at its rate.
        std::array<Int, kNamedLinks.size()> links;
    };

    // The 64-bit sums hold every figure while R < 2^30, P < 2^31 and the packets end before
    // 2^40 bytes: end x 8000 < 2^53, |timestamp| < 2^32 so |timestamp x R| < 2^62 (and x a named
    // link's rate < 2^52), and P x R < 2^61, so that no difference below leaves 64 bits; the
    // fraction's products are taken in 128 bits. The 128-bit sums take every other file;
    // their fraction's products stay within 128 bits for prerolls below 2^50 ms.
    static constexpr std::uint64_t kNarrowEnd = std::uint64_t{1} << 40;
    static constexpr std::int64_t kNarrowRate = std::int64_t{1} << 30;
    static constexpr std::int64_t kNarrowPreroll = std::int64_t{1} << 31;

    // One packet ending at endBits / 8000 bytes, at its place at in the playing, as the stalls
    // see it; the same steps in either width.
    template <typename Int>
    void Play(Sums<Int>& sums, const realmedia::PacketHead& head, Int endBits, Int at);
    // The point (at, endBits) into the maxima of the links, the rate and the need. A later
    // packet at the same place in the playing ends later and raises each of them at least as
    // much, so of a run of packets at one timestamp only the last is taken: it waits as the
    // pending point until a packet at another place comes, or the figures are asked for.
    template <typename Int>
    void Settle(Sums<Int>& sums, Int endBits, Int at, bool& rateDue) const;
    // The pending point into the sums that count.
    void SettlePending() {
        if (m_narrow) {
            Settle(m_sums, static_cast<std::int64_t>(m_pendingEnd) * 8000, m_pendingAt, m_rateDue);
        } else {
            Settle(m_wideSums, static_cast<Wide>(m_pendingEnd) * 8000,
                   static_cast<Wide>(m_pendingAt), m_rateDue);
        }
    }
    // The first packet beyond the bounds of the 64-bit sums: from here on the wide sums count.
    void Widen();
    Sums<Wide> WideSums() const;
    // The packet as it plays, at its place at in the playing: for Points.
    void KeepPoint(const realmedia::PacketHead& head, double at, double shift, bool stalled);

    std::int64_t m_rate;
    std::int64_t m_preroll;
    bool m_narrow; // m_sums count, not m_wideSums
    std::int64_t m_packets = 0;
    std::int64_t m_firstMs = 0;
    Sums<std::int64_t> m_sums;
    Sums<Wide> m_wideSums;
    bool m_rateDue = false; // a packet due at or before the start
    // The last packet's point, which waits to be settled (there is one once a packet came).
    std::int64_t m_pendingAt = 0;
    std::uint64_t m_pendingEnd = 0; // bytes
    std::int64_t m_stalls = 0;
    std::optional<std::int64_t> m_firstStall;
    bool m_keepPoints = false;
    std::vector<BufferPoint> m_points;
};

inline void BufferModel::Add(const realmedia::PacketHead& head) {
    const std::uint64_t end = head.offset + head.length;
    if (m_packets == 0) {
        m_firstMs = head.timestamp;
    }
    const std::int64_t at = head.timestamp - m_firstMs; // its place in the playing
    if (m_packets > 0 && at != m_pendingAt) {
        SettlePending(); // before any widening: in the width it was counted in
    }
    ++m_packets;
    if (m_narrow && end >= kNarrowEnd) {
        Widen();
    }
    m_pendingAt = at;
    m_pendingEnd = end;
    if (m_narrow) {
        Play(m_sums, head, static_cast<std::int64_t>(end) * 8000, at);
    } else {
        Play(m_wideSums, head, static_cast<Wide>(end) * 8000, static_cast<Wide>(at));
    }
}

template <typename Int>
void BufferModel::Settle(Sums<Int>& sums, Int endBits, Int at, bool& rateDue) const {
#pragma GCC unroll 5
    for (std::size_t k = 0; k < kNamedLinks.size(); ++k) {
        sums.links[k] = std::max(sums.links[k], endBits - at * kNamedLinks[k].bps);
    }
    const Int due = at + m_preroll;
    if (due <= 0) {
        rateDue = true;
    } else if (static_cast<Wide>(endBits) * sums.rateDen > static_cast<Wide>(sums.rateNum) * due) {
        sums.rateNum = endBits;
        sums.rateDen = due;
    }
    if (m_rate != 0) {
        sums.need = std::max(sums.need, endBits - at * m_rate);
    }
}

template <typename Int>
void BufferModel::Play(Sums<Int>& sums, const realmedia::PacketHead& head, Int endBits, Int at) {
    if (m_rate == 0) {
        return;
    }
    const Int need = endBits - at * m_rate;
    // Late by behind - shift (x R) at the clock shifted by the stalls so far; a stall shifts
    // the clock to behind.
    const Int behind = need - static_cast<Int>(m_preroll) * m_rate;
    const bool stalled = behind > sums.shift;
    if (stalled) {
        ++m_stalls;
        sums.longest = std::max(sums.longest, behind - sums.shift);
        sums.shift = behind;
        if (!m_firstStall) {
            m_firstStall = static_cast<std::int64_t>(std::max<Int>(at, 0));
        }
    }
    if (m_keepPoints) {
        KeepPoint(head, static_cast<double>(at + m_preroll), static_cast<double>(sums.shift),
                  stalled);
    }
}

} // namespace frames
