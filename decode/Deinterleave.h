// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/StreamSetup.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace decode {

// One frame of audio for the decoder, valid during the call that hands it on.
struct AudioUnit {
    std::span<const std::uint8_t> bytes;
    std::int32_t timestampMs = 0;
    std::uint64_t offset = 0; // the file offset of the packet it came from (a block's first)
    bool timed = false;       // the first unit of its packet or block: it has the timestamp
};

// Undoes RealAudio's interleaving: takes a stream's packets in file order and hands on the
// codec's frames in the order the decoder takes them. A block of subPacketH packets is held
// until its last packet; a packet with the keyframe flag begins a new block, and a block cut
// short by it is dropped. Bytes a packet lacks are zeros.
class Deinterleaver {
public:
    // The most bytes a block may hold.
    static constexpr std::size_t kMostBlockBytes = std::size_t{4} << 20;

    explicit Deinterleaver(const StreamSetup& setup);

    // Empty when the setup's fields make sense for its interleaver; else why not.
    const std::string& Unusable() const { return m_unusable; }

    // One packet's payload; each unit that is whole goes to emit(const AudioUnit&).
    template <typename Emit>
    void Add(std::span<const std::uint8_t> payload, bool key, std::int32_t timestampMs,
             std::uint64_t offset, Emit&& emit);

private:
    // Copies n bytes of payload from at to the block at to, zeros where the payload ends.
    void Copy(std::span<const std::uint8_t> payload, std::size_t from, std::size_t to,
              std::size_t n);
    void ReorderSipr();

    StreamSetup m_setup;
    std::string m_unusable;
    std::vector<std::uint8_t> m_block;
    std::vector<std::uint8_t> m_swapped; // AC-3's packet with its words byte-swapped back
    std::uint32_t m_next = 0;            // the packet of the block expected next
    std::int32_t m_blockTime = 0;
    std::uint64_t m_blockOffset = 0;
};

template <typename Emit>
void Deinterleaver::Add(std::span<const std::uint8_t> payload, bool key, std::int32_t timestampMs,
                        std::uint64_t offset, Emit&& emit) {
    if (!m_unusable.empty()) {
        return;
    }
    const std::size_t h = m_setup.subPacketH;
    const std::size_t w = m_setup.frameBytes;
    switch (m_setup.interleave) {
    case Interleave::None:
        if (m_setup.codec == Codec::Ac3) {
            // dnet: AC-3 with its 16-bit words stored low byte first.
            m_swapped.assign(payload.begin(), payload.end());
            for (std::size_t i = 0; i + 1 < m_swapped.size(); i += 2) {
                std::swap(m_swapped[i], m_swapped[i + 1]);
            }
            if (m_swapped.size() % 2 != 0) {
                m_swapped.back() = 0; // its pair lies past the packet
            }
            emit(AudioUnit{m_swapped, timestampMs, offset, true});
        } else {
            emit(AudioUnit{payload, timestampMs, offset, true});
        }
        return;
    case Interleave::Vbr: {
        // A 16-bit field whose bits 4-7 count the frames, their 16-bit lengths, the frames.
        if (payload.size() < 2) {
            return;
        }
        const std::size_t count = (payload[1] & 0xF0U) >> 4;
        std::size_t at = 2 + 2 * count;
        for (std::size_t i = 0; i < count && at < payload.size(); ++i) {
            if (2 + 2 * i + 1 >= payload.size()) {
                return;
            }
            const std::size_t length =
                (std::size_t{payload[2 + 2 * i]} << 8) | payload[2 + 2 * i + 1];
            const std::size_t take = std::min(length, payload.size() - at);
            emit(AudioUnit{payload.subspan(at, take), timestampMs, offset, i == 0});
            at += take;
        }
        return;
    }
    case Interleave::Genr:
    case Interleave::Int4:
    case Interleave::Sipr:
        break;
    case Interleave::Unknown:
        return;
    }
    if (key) {
        m_next = 0;
    }
    const std::size_t y = m_next;
    if (y == 0) {
        m_blockTime = timestampMs;
        m_blockOffset = offset;
        std::fill(m_block.begin(), m_block.end(), std::uint8_t{0});
    }
    switch (m_setup.interleave) {
    case Interleave::Int4: {
        const std::size_t cfs = m_setup.codedFrameBytes;
        for (std::size_t x = 0; x < h / 2; ++x) {
            Copy(payload, x * cfs, x * 2 * w + y * cfs, cfs);
        }
        break;
    }
    case Interleave::Genr: {
        const std::size_t sps = m_setup.subPacketBytes;
        for (std::size_t x = 0; x < w / sps; ++x) {
            Copy(payload, x * sps, sps * (h * x + ((h + 1) / 2) * (y & 1) + (y >> 1)), sps);
        }
        break;
    }
    default:
        Copy(payload, 0, y * w, w);
        break;
    }
    if (++m_next < h) {
        return;
    }
    m_next = 0;
    if (m_setup.interleave == Interleave::Sipr) {
        ReorderSipr();
    }
    const std::size_t unit = m_setup.blockAlign;
    for (std::size_t at = 0; at + unit <= m_block.size(); at += unit) {
        emit(AudioUnit{std::span<const std::uint8_t>(m_block).subspan(at, unit), m_blockTime,
                       m_blockOffset, at == 0});
    }
}

} // namespace decode
