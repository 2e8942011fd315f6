// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/FrameOutcomes.h"

namespace decode {

// Stores video frame outcomes by lane and frame number as decoding reports them, so that Find can
// look them up afterwards; a lane is made at its first report, and a later report for the same
// number replaces the earlier one.
void FrameOutcomes::Decoded(const StreamSummary& stream, const FrameReport& frame) {
    if (!stream.video || frame.number < 0) {
        return;
    }
    Lane* lane = nullptr;
    for (Lane& each : m_lanes) {
        if (each.stream == stream.stream && each.substream == stream.substream) {
            lane = &each;
        }
    }
    if (lane == nullptr) {
        lane = &m_lanes.emplace_back(Lane{stream.stream, stream.substream, {}});
    }
    const auto at = static_cast<std::size_t>(frame.number);
    // Numbers skipped over get entries with known false, which Find treats as absent until their
    // own report comes.
    if (lane->frames.size() <= at) {
        lane->frames.resize(at + 1);
    }
    lane->frames[at] = Entry{frame.outcome, true, frame.md5};
}

// The pointer is into a lane's vector, so a further Decoded call may invalidate it.
const FrameOutcomes::Entry* FrameOutcomes::Find(std::int16_t stream,
                                                std::optional<std::int32_t> substream,
                                                std::int64_t number) const {
    for (const Lane& lane : m_lanes) {
        if (lane.stream == stream && lane.substream == substream && number >= 0 &&
            static_cast<std::size_t>(number) < lane.frames.size() &&
            lane.frames[static_cast<std::size_t>(number)].known) {
            return &lane.frames[static_cast<std::size_t>(number)];
        }
    }
    return nullptr;
}

std::string FrameOutcomes::Hex(const std::array<std::uint8_t, 16>& sum) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (const std::uint8_t byte : sum) {
        // High nibble first: 0x0A becomes "0a".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15U];
    }
    return hex;
}

} // namespace decode
