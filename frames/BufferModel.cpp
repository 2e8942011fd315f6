// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/BufferModel.h"

#include <algorithm>
#include <charconv>

namespace frames {

std::optional<std::int64_t> ParseLinkRate(std::string_view text) {
    for (const NamedLink& link : kNamedLinks) {
        if (text == link.name) {
            return link.bps;
        }
    }
    std::int64_t scale = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) {
        scale = 1000;
        text.remove_suffix(1);
    } else if (!text.empty() && text.back() == 'M') {
        scale = 1000000;
        text.remove_suffix(1);
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value <= 0) {
        return std::nullopt;
    }
    constexpr std::int64_t kMost = 2147483647;
    if (value > kMost / scale) {
        return std::nullopt;
    }
    return value * scale;
}

BufferModel::BufferModel(std::int64_t linkBps, std::int64_t prerollMs)
    : m_rate(std::max<std::int64_t>(linkBps, 0)), m_preroll(std::max<std::int64_t>(prerollMs, 0)) {}

void BufferModel::Add(const realmedia::PacketHead& head) {
    const Wide endBits = static_cast<Wide>(head.offset + head.length) * 8000;
    if (m_packets == 0) {
        m_firstMs = head.timestamp;
    }
    const Wide at = static_cast<Wide>(head.timestamp) - m_firstMs; // its place in the playing
    const bool first = m_packets == 0;
    ++m_packets;

    const auto end64 = static_cast<std::int64_t>(endBits);
    const auto at64 = static_cast<std::int64_t>(at);
    for (std::size_t k = 0; k < kNamedLinks.size(); ++k) {
        const std::int64_t need = end64 - at64 * kNamedLinks[k].bps;
        m_linkNeeds[k] = first ? need : std::max(m_linkNeeds[k], need);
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
    m_needScaled = first ? need : std::max(m_needScaled, need);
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
        BufferPoint point;
        point.playMs = static_cast<double>(at + m_preroll) +
                       static_cast<double>(m_shiftScaled) / static_cast<double>(m_rate);
        point.stalled = late > 0;
        const double arrived = point.playMs * static_cast<double>(m_rate) / 8000;
        point.leadBytes = std::max(0.0, arrived - static_cast<double>(head.offset + head.length));
        if (point.stalled) {
            point.leadBytes = 0;
        }
        m_points.push_back(point);
    }
}

namespace {

__extension__ typedef __int128 Wide;

// a / b rounded up, b > 0.
std::int64_t CeilDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && a > 0) {
        ++q;
    }
    return static_cast<std::int64_t>(q);
}

} // namespace

BufferFigures BufferModel::Figures() const {
    BufferFigures f;
    f.linkBps = m_rate;
    f.prerollMs = m_preroll;
    f.packets = m_packets;
    for (std::size_t k = 0; k < kNamedLinks.size(); ++k) {
        LinkPreroll link;
        link.name = kNamedLinks[k].name;
        link.bps = kNamedLinks[k].bps;
        if (m_packets > 0) {
            link.prerollNeededMs = std::max<std::int64_t>(
                0, CeilDiv(m_linkNeeds[k], static_cast<Wide>(kNamedLinks[k].bps)));
        }
        f.links.push_back(link);
    }
    if (m_packets > 0 && m_preroll > 0 && !m_rateDue) {
        f.rateNeededBps = CeilDiv(m_rateNum, m_rateDen);
    }
    if (m_rate == 0) {
        return f;
    }
    if (m_packets > 0) {
        f.prerollNeededMs = std::max<std::int64_t>(0, CeilDiv(m_needScaled, m_rate));
    }
    f.stalls = m_stalls;
    f.stallMs = CeilDiv(m_shiftScaled, m_rate);
    f.longestStallMs = CeilDiv(m_longestScaled, m_rate);
    f.firstStallMs = m_firstStall;
    return f;
}

} // namespace frames
