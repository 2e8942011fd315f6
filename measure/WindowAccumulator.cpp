// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/WindowAccumulator.h"

#include "realmedia/Error.h"

namespace measure {

WindowAccumulator::WindowAccumulator(std::int32_t lengthMs) : m_lengthMs(lengthMs) {
    if (lengthMs <= 0) {
        throw realmedia::Error(realmedia::ErrorKind::InvalidArgument,
                               "a window must last at least 1 ms");
    }
}

const Window* WindowAccumulator::Move(std::int64_t t, std::uint64_t bytes) {
    const Window* closed = nullptr;
    // Only the first packet finds nothing to close. The copy keeps the closed window readable by
    // the caller after m_open is reset below.
    if (m_open.packets > 0) {
        m_closed = m_open;
        closed = &m_closed;
    }
    // t is 0 or more, so the division needs no flooring.
    m_open = Window{};
    // With a length of 1000, t = 2500 gives start 2000 and end 3000; timestamps 1000 to 2999 then
    // count here without another Move.
    m_open.startMs = t / m_lengthMs * m_lengthMs;
    m_open.lastMs = realmedia::CheckedNarrow<std::int32_t>(t, "window timestamp");
    m_endMs = m_open.startMs + m_lengthMs;
    m_acceptFrom = m_open.startMs - m_lengthMs;
    Count(t, bytes);
    return closed;
}

} // namespace measure
