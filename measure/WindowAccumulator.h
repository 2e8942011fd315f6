// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Checked.h"

#include <cstdint>

namespace measure {

// One window of packets, counted by timestamp.
struct Window {
    std::int64_t startMs = 0; // the window is [startMs, startMs + length)
    std::uint64_t bytes = 0;  // the bytes counted into it, as the caller counts a packet
    std::int64_t packets = 0;
    std::int32_t lastMs = 0; // the highest timestamp counted into it, a negative one as 0
};

// Sums packets into fixed windows of time, by their timestamps. This is the one rule for the
// windowed figures of the measurement, the integrity check and the plot:
//
// - Window k holds the timestamps [k x length, (k + 1) x length), counted from 0.
// - A negative timestamp counts as 0. RealMedia timestamps count milliseconds from the start of
//   the presentation; one that reads as negative is damaged (or lies beyond 24 days) and has no
//   window before the first.
// - The windows move forward only. A packet whose timestamp falls in the window just before the
//   one being filled counts in the one being filled: B-frames and interleaved streams send
//   packets a little out of their timestamps' order, and such a step back neither reopens a
//   window nor closes one early, so every byte is in exactly one window.
// - A step back further than that means the timestamps start over (files joined into one): the
//   window being filled is closed and the window of the new timestamp opened. The windows'
//   starts therefore rise, except across such a start-over.
// - A packet past the window being filled closes it; the windows in between, which hold no
//   packet, are not reported (the caller sees the gap in the starts).
// - The window being filled when the packets end stays open: whether a cut window counts is
//   the caller's choice.
//
// Add runs for every packet of a walk and is inline; its memory is constant.
class WindowAccumulator {
public:
    // lengthMs must be at least 1; otherwise throws realmedia::Error (invalid argument).
    explicit WindowAccumulator(std::int32_t lengthMs);

    std::int32_t LengthMs() const { return m_lengthMs; }

    // Counts a packet of bytes at timestamp. Returns the window this packet closed, valid until
    // the next Add, or nullptr when it closed none.
    const Window* Add(std::int32_t timestamp, std::uint64_t bytes) {
        const std::int64_t t = timestamp < 0 ? 0 : timestamp;
        if (t >= m_acceptFrom && t < m_endMs) {
            Count(t, bytes);
            return nullptr;
        }
        return Move(t, bytes);
    }

    // The window being filled; nullptr before the first packet.
    const Window* Open() const { return m_open.packets > 0 ? &m_open : nullptr; }

    // Bits per second of a window's bytes over the whole window length.
    double BitsPerSecond(const Window& window) const {
        return static_cast<double>(window.bytes) * 8 * 1000 / m_lengthMs;
    }

private:
    void Count(std::int64_t t, std::uint64_t bytes) {
        m_open.bytes += bytes;
        ++m_open.packets;
        if (t > m_open.lastMs) {
            m_open.lastMs = realmedia::CheckedNarrow<std::int32_t>(t, "window timestamp");
        }
    }
    // The packet at t lies outside the windows the open one accepts: opens the window of t.
    const Window* Move(std::int64_t t, std::uint64_t bytes);

    std::int32_t m_lengthMs;
    Window m_open;
    Window m_closed;
    // The open window accepts [m_acceptFrom, m_endMs): itself and the window before it. Both
    // are empty before the first packet, so that it opens a window.
    std::int64_t m_acceptFrom = 1;
    std::int64_t m_endMs = 0;
};

} // namespace measure
