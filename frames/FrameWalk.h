// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/BufferModel.h"
#include "frames/FileFrames.h"
#include "measure/FileMeasure.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace frames {

// The frames of every RealVideo stream and the buffer model, taken from the packets of the file's
// walk (the tap of measure::MeasureFile): the heads and the payloads of the video packets come
// from the walk's reader, which holds them already.
class FrameWalk final : public measure::PacketTap {
public:
    // streams: the file's MDPR chunks. The buffer plays at linkBps after prerollMs.
    FrameWalk(const std::vector<realmedia::MdprHeader>& streams, std::int64_t linkBps,
              std::int64_t prerollMs, bool keep = false);
    // The same, with the chunks' multi-rate tables decoded already (LaneTables), as the
    // measurement of the same walk reads them.
    FrameWalk(const std::vector<realmedia::MdprHeader>& streams,
              const realmedia::MultiRateTables& tables, std::int64_t linkBps,
              std::int64_t prerollMs, bool keep = false);

    FileFrames& Frames() { return m_frames; }
    // The buffer model is not played: for output that has no use for it.
    void WithoutBuffer() { m_playBuffer = false; }
    BufferModel& Buffer() { return m_buffer; }

    // Inline, into the loop of a tap that hands it every packet of the walk.
    [[gnu::always_inline]] inline void Packet(const realmedia::PacketHead& head,
                                              realmedia::FileReader& file) override;

    // For a walk on more threads (measure::WalkFileAhead): Prepare reads a packet's payload
    // into its parts on the thread of stretch k, with that thread's reader, and gives their
    // count (measure::kEndStretch once the stretch's budget of kept parts is spent); Replay is
    // Packet for that packet, on the walk's thread, with the parts read. Prepare and Reserve touch
    // only what is kept for stretch k.
    std::int32_t Prepare(std::size_t k, const realmedia::PacketHead& head,
                         realmedia::FileReader& file);
    // Before the first Prepare of stretch k: about one part for each packet.
    void Reserve(std::size_t k, std::size_t packets) {
        m_ahead[k].parts.reserve(std::min(packets, kAheadParts / measure::kMostStretches));
    }
    [[gnu::always_inline]] inline void Replay(std::size_t k, const realmedia::PacketHead& head,
                                              std::uint16_t parts);

    // After the walk: ends the streams and gives their frames. Call once.
    std::vector<StreamFrames> Finish();

private:
    // The parts Prepare keeps for all stretches, about 24 MiB at most.
    static constexpr std::size_t kAheadParts = std::size_t{1} << 20;

    // A packet of a stream with frames: its payload, viewed in the walk's reader, to its lane.
    void PacketPayload(FileFrames::Lane& lane, const realmedia::PacketHead& head,
                       realmedia::FileReader& file);
    // The payload of a packet of a stream with frames in file, as many of its bytes as the file
    // holds (cut: fewer than its head says); nullptr when it has none there.
    static const std::uint8_t* PayloadOf(const realmedia::PacketHead& head,
                                         realmedia::FileReader& file, std::size_t& size, bool& cut);

    FileFrames m_frames;
    BufferModel m_buffer;
    bool m_playBuffer = true;
    // Each stretch's parts, written by Prepare, read by Replay after it, on cache lines of their
    // own (the stretches' threads write them at once), and how many of them Replay has taken.
    struct alignas(64) AheadParts {
        std::vector<Part> parts;
    };
    std::array<AheadParts, measure::kMostStretches> m_ahead;
    std::array<std::size_t, measure::kMostStretches> m_replayed{};
};

inline void FrameWalk::Packet(const realmedia::PacketHead& head, realmedia::FileReader& file) {
    if (m_playBuffer) {
        m_buffer.Add(head);
    }
    FileFrames::Lane* const lane = m_frames.LaneOf(head);
    if (lane == nullptr) {
        return;
    }
    PacketPayload(*lane, head, file);
}

inline void FrameWalk::Replay(std::size_t k, const realmedia::PacketHead& head,
                              std::uint16_t parts) {
    if (m_playBuffer) {
        m_buffer.Add(head);
    }
    if (parts == 0) {
        return;
    }
    FileFrames::Lane& lane = *m_frames.LaneOf(head);
    const std::vector<Part>& ahead = m_ahead[k].parts;
    std::size_t& replayed = m_replayed[k];
    for (std::uint16_t i = 0; i < parts; ++i) {
        m_frames.Take(lane, head, ahead[replayed++]);
    }
}

} // namespace frames
