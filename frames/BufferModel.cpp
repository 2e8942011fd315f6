// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/BufferModel.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace frames {

// Link names are tried first and must match exactly. Otherwise the whole part is parsed, scaled,
// and the decimals added digit by digit: "56.6k" is 56 x 1000 + 6 x 100 = 56600.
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
    // With a suffix, decimals down to one bit per second: 1.5M, 56.6k.
    std::string_view fraction;
    // Without a suffix the point stays in text, where from_chars stops short of the end and the
    // text is refused.
    if (const std::size_t point = text.find('.'); point != std::string_view::npos && scale > 1) {
        fraction = text.substr(point + 1);
        text = text.substr(0, point);
        if (fraction.empty()) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The sign is tested by itself because "-0.5k" would otherwise parse as 0 and gain 500 from
    // its decimals.
    if (text.empty() || text.front() == '-' || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    constexpr std::int64_t kMost = 2147483647;
    // Dividing the limit keeps the multiplication below from overflowing. The decimals can still
    // pass the limit, so it is tested again at the end.
    if (value > kMost / scale) {
        return std::nullopt;
    }
    value *= scale;
    for (const char digit : fraction) {
        // Once scale has run down to 0 only zeros may follow: "1.5000k" is 1500, "1.5005k" is
        // refused.
        scale /= 10;
        if (digit < '0' || digit > '9' || (scale == 0 && digit != '0')) {
            return std::nullopt; // no digit, or a part of a bit per second
        }
        value += (digit - '0') * scale;
    }
    if (value <= 0 || value > kMost) {
        return std::nullopt;
    }
    return value;
}

BufferModel::BufferModel(std::int64_t linkBps, std::int64_t prerollMs)
    : m_rate(std::max<std::int64_t>(linkBps, 0)), m_preroll(std::max<std::int64_t>(prerollMs, 0)),
      m_narrow(m_rate < kNarrowRate && m_preroll < kNarrowPreroll) {
    // Below any need: end x 8000 stays below 2^77 and timestamp x R within 2^96.
    m_sums.need = std::numeric_limits<std::int64_t>::min();
    m_sums.links.fill(std::numeric_limits<std::int64_t>::min());
    m_wideSums.need = -(static_cast<Wide>(1) << 126);
    m_wideSums.links.fill(-(static_cast<Wide>(1) << 126));
}

// Returns a copy in either width, so Figures can settle the pending point into it without touching
// the model.
BufferModel::Sums<BufferModel::Wide> BufferModel::WideSums() const {
    if (!m_narrow) {
        return m_wideSums;
    }
    Sums<Wide> wide;
    wide.need = m_sums.need;
    wide.rateNum = m_sums.rateNum;
    wide.rateDen = m_sums.rateDen;
    wide.shift = m_sums.shift;
    wide.longest = m_sums.longest;
    std::copy(m_sums.links.begin(), m_sums.links.end(), wide.links.begin());
    return wide;
}

// The sums must be copied before the flag changes, because WideSums picks its source by m_narrow.
// There is no way back to 64 bits.
void BufferModel::Widen() {
    m_wideSums = WideSums();
    m_narrow = false;
}

void BufferModel::KeepPoint(const realmedia::PacketHead& head, double at, double shift,
                            bool stalled) {
    BufferPoint point;
    // shift is in ms x R, so dividing by R gives ms. Play returns early at a rate of 0 and never
    // gets here.
    point.playMs = at + shift / static_cast<double>(m_rate);
    point.stalled = stalled;
    const double arrived = point.playMs * static_cast<double>(m_rate) / 8000;
    point.leadBytes = std::max(0.0, arrived - static_cast<double>(head.offset + head.length));
    // A stalled packet plays the moment its last byte arrives; setting 0 drops any rounding
    // residue of the doubles.
    if (point.stalled) {
        point.leadBytes = 0;
    }
    m_points.push_back(point);
}

namespace {

__extension__ typedef __int128 Wide;

// a / b rounded up, b > 0.
std::int64_t CeilDiv(Wide a, Wide b) {
    // Division truncates toward zero, which already rounds a negative quotient up: 7 / 2 becomes
    // 4, -7 / 2 stays -3.
    Wide q = a / b;
    if (a % b != 0 && a > 0) {
        ++q;
    }
    return static_cast<std::int64_t>(q);
}

} // namespace

// Works on copies of the sums and of m_rateDue, so it may be called between packets and adding can
// go on afterwards.
BufferFigures BufferModel::Figures() const {
    BufferFigures f;
    f.linkBps = m_rate;
    f.prerollMs = m_preroll;
    f.packets = m_packets;
    Sums<Wide> sums = WideSums();
    bool rateDue = m_rateDue;
    if (m_packets > 0) {
        // The last packet's point is still pending and would otherwise be missing from the maxima.
        Settle(sums, static_cast<Wide>(m_pendingEnd) * 8000, static_cast<Wide>(m_pendingAt),
               rateDue);
    }
    for (std::size_t k = 0; k < kNamedLinks.size(); ++k) {
        LinkPreroll link;
        link.name = kNamedLinks[k].name;
        link.bps = kNamedLinks[k].bps;
        if (m_packets > 0) {
            // A packet ending at byte 3600 with timestamp 500 leaves 28800000 - 500 x 28800 =
            // 14400000 for modem28, and dividing by 28800 gives 500 ms.
            link.prerollNeededMs = std::max<std::int64_t>(
                0, CeilDiv(sums.links[k], static_cast<Wide>(kNamedLinks[k].bps)));
        }
        f.links.push_back(link);
    }
    // A packet due at or before the start rules out a figure, as no finite rate delivers it in
    // time.
    if (m_packets > 0 && m_preroll > 0 && !rateDue) {
        f.rateNeededBps = CeilDiv(sums.rateNum, sums.rateDen);
    }
    // What follows divides by the rate or has a meaning only with one, so at 0 those figures stay
    // none.
    if (m_rate == 0) {
        return f;
    }
    if (m_packets > 0) {
        f.prerollNeededMs = std::max<std::int64_t>(0, CeilDiv(sums.need, m_rate));
    }
    // Play counts stalls as each packet is added, so nothing is pending here. Without packets
    // these are 0, not none.
    f.stalls = m_stalls;
    f.stallMs = CeilDiv(sums.shift, m_rate);
    f.longestStallMs = CeilDiv(sums.longest, m_rate);
    f.firstStallMs = m_firstStall;
    return f;
}

} // namespace frames
