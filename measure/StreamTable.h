// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Checked.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace measure {

// A state per stream number, for the 65,536 numbers a packet head can carry: the states in the
// order their streams were added, and an index by number, so that finding the state of a
// packet's stream is one load. The index is made of pages of 256 numbers: the first page, which
// holds the numbers files use, is part of the table; the others are made as a stream of theirs is
// added. The states grow with the streams added, never with the packets.
template <typename State>
class StreamTable {
public:
    static constexpr std::size_t kStreamNumbers = std::size_t{1} << 16;

    // The state of stream, or nullptr when it was not added. The pointer is valid until the next
    // Add.
    State* Find(std::int16_t stream) {
        const std::uint32_t slot = SlotOf(stream);
        return slot == 0 ? nullptr : &m_states[slot - 1];
    }
    const State* Find(std::int16_t stream) const {
        const std::uint32_t slot = SlotOf(stream);
        return slot == 0 ? nullptr : &m_states[slot - 1];
    }

    // The state of stream, added as State{} after the others when it is not in the table yet.
    // Invalidates the pointers and references to the states.
    State& Add(std::int16_t stream) {
        const auto number = realmedia::SameBits<std::uint16_t>(stream);
        Page* page = &m_first;
        if (number >= kPageNumbers) {
            if (m_pages.empty()) {
                m_pages.resize(kStreamNumbers / kPageNumbers);
            }
            std::unique_ptr<Page>& made = m_pages[number / kPageNumbers];
            if (!made) {
                made = std::make_unique<Page>();
            }
            page = made.get();
        }
        std::uint32_t& slot = (*page)[number % kPageNumbers];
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
    static constexpr std::size_t kPageNumbers = 256;
    // For each stream number of the page 1 + the position of its state, or 0.
    using Page = std::array<std::uint32_t, kPageNumbers>;

    std::uint32_t SlotOf(std::int16_t stream) const {
        const auto number = realmedia::SameBits<std::uint16_t>(stream);
        if (number < kPageNumbers) {
            return m_first[number];
        }
        return FarSlotOf(number);
    }
    std::uint32_t FarSlotOf(std::uint16_t number) const {
        if (m_pages.empty()) {
            return 0;
        }
        const Page* page = m_pages[number / kPageNumbers].get();
        return page == nullptr ? 0 : (*page)[number % kPageNumbers];
    }

    std::vector<State> m_states;
    Page m_first{};
    std::vector<std::unique_ptr<Page>> m_pages; // by number / 256; the first stays empty
};

} // namespace measure
