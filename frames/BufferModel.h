// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/PacketHead.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
// suffix, or the name of a link; none for anything else, for 0 and for more than 2^31 - 1.
std::optional<std::int64_t> ParseLinkRate(std::string_view text);

struct LinkPreroll {
    std::string_view name;
    std::int64_t bps = 0;
    std::optional<std::int64_t> prerollNeededMs; // none without packets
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
    void Add(const realmedia::PacketHead& head);

    BufferFigures Figures() const;
    const std::vector<BufferPoint>& Points() const { return m_points; }

private:
    __extension__ typedef __int128 Wide;

    // The packet as it plays, at its place at in the playing: for Points.
    void KeepPoint(const realmedia::PacketHead& head, Wide at, bool stalled);

    std::int64_t m_rate;
    std::int64_t m_preroll;
    std::int64_t m_packets = 0;
    std::int64_t m_firstMs = 0;
    // Scaled by the rate R: end x 8000 - timestamp x R, the preroll the packet needs x R; the
    // least there is before the first packet, so that each packet only raises it.
    Wide m_needScaled = 0;
    // The same for each named link; 64 bits hold it: end x 8000 < 2^46, timestamp x 512000 < 2^51.
    std::array<std::int64_t, kNamedLinks.size()> m_linkNeeds;
    // The largest end x 8000 / (timestamp + P) so far, as a fraction; m_rateDue: a packet due
    // at or before the start.
    Wide m_rateNum = 0;
    Wide m_rateDen = 1;
    bool m_rateDue = false;
    Wide m_shiftScaled = 0; // the stalls so far, x R
    Wide m_longestScaled = 0;
    std::int64_t m_stalls = 0;
    std::optional<std::int64_t> m_firstStall;
    bool m_keepPoints = false;
    std::vector<BufferPoint> m_points;
};

inline void BufferModel::Add(const realmedia::PacketHead& head) {
    const Wide endBits = static_cast<Wide>(head.offset + head.length) * 8000;
    if (m_packets == 0) {
        m_firstMs = head.timestamp;
    }
    const Wide at = static_cast<Wide>(head.timestamp) - m_firstMs; // its place in the playing
    ++m_packets;

    const auto end64 = static_cast<std::int64_t>(endBits);
    const auto at64 = static_cast<std::int64_t>(at);
#pragma GCC unroll 5
    for (std::size_t k = 0; k < kNamedLinks.size(); ++k) {
        m_linkNeeds[k] = std::max(m_linkNeeds[k], end64 - at64 * kNamedLinks[k].bps);
    }
    const Wide due = at + m_preroll;
    if (due <= 0) {
        m_rateDue = true;
    } else if (endBits * m_rateDen > m_rateNum * due) {
        m_rateNum = endBits;
        m_rateDen = due;
    }
    if (m_rate == 0) {
        return;
    }
    const Wide need = endBits - at * m_rate;
    m_needScaled = std::max(m_needScaled, need);
    // Late by this much (x R) at the clock shifted by the stalls so far.
    const Wide late = need - static_cast<Wide>(m_preroll) * m_rate - m_shiftScaled;
    if (late > 0) {
        ++m_stalls;
        m_shiftScaled += late;
        m_longestScaled = std::max(m_longestScaled, late);
        if (!m_firstStall) {
            m_firstStall = static_cast<std::int64_t>(std::max<Wide>(at, 0));
        }
    }
    if (m_keepPoints) {
        KeepPoint(head, at, late > 0);
    }
}

} // namespace frames
