// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Checked.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace measure {

// A state per stream number, for the 65,536 numbers a packet head can carry: the states in the
// order their streams were added, and a direct index by number, so that finding the state of a
// packet's stream is one load. The index takes 256 KiB; the states grow with the streams added,
// never with the packets.
template <typename State>
class StreamTable {
public:
    static constexpr std::size_t kStreamNumbers = std::size_t{1} << 16;

    StreamTable() : m_slotOf(kStreamNumbers, 0) {}

    // The state of stream, or nullptr when it was not added. The pointer is valid until the next
    // Add.
    State* Find(std::int16_t stream) {
        const std::uint32_t slot = m_slotOf[realmedia::SameBits<std::uint16_t>(stream)];
        return slot == 0 ? nullptr : &m_states[slot - 1];
    }
    const State* Find(std::int16_t stream) const {
        const std::uint32_t slot = m_slotOf[realmedia::SameBits<std::uint16_t>(stream)];
        return slot == 0 ? nullptr : &m_states[slot - 1];
    }

    // The state of stream, added as State{} after the others when it is not in the table yet.
    // Invalidates the pointers and references to the states.
    State& Add(std::int16_t stream) {
        std::uint32_t& slot = m_slotOf[realmedia::SameBits<std::uint16_t>(stream)];
        if (slot == 0) {
            m_states.emplace_back();
            slot = realmedia::CheckedNarrow<std::uint32_t>(m_states.size(), "stream count");
        }
        return m_states[slot - 1];
    }

    // The states in the order their streams were added.
    std::vector<State>& States() { return m_states; }
    const std::vector<State>& States() const { return m_states; }
    std::size_t Size() const { return m_states.size(); }

private:
    std::vector<State> m_states;
    // For each stream number 1 + the position of its state, or 0.
    std::vector<std::uint32_t> m_slotOf;
};

} // namespace measure
