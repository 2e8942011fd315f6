// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/FileDecode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace decode {

// What became of each video frame of a file, by stream and frame number, for the frame lists:
// its outcome and its picture's MD5. About 24 bytes a frame.
class FrameOutcomes final : public DecodeObserver {
public:
    struct Entry {
        Outcome outcome = Outcome::Skipped;
        bool known = false;
        std::optional<std::array<std::uint8_t, 16>> md5;
    };

    void Decoded(const StreamSummary& stream, const FrameReport& frame) override;

    // The frame's entry; nullptr for one the decoding never saw (a stream without a decoder).
    const Entry* Find(std::int16_t stream, std::optional<std::int32_t> substream,
                      std::int64_t number) const;

    // The 32 hex digits of a sum.
    static std::string Hex(const std::array<std::uint8_t, 16>& sum);

private:
    struct Lane {
        std::int16_t stream = 0;
        std::optional<std::int32_t> substream;
        std::vector<Entry> frames;
    };
    std::vector<Lane> m_lanes;
};

} // namespace decode
