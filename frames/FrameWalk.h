// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/BufferModel.h"
#include "frames/FileFrames.h"
#include "measure/FileMeasure.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"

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

    // After the walk: ends the streams and gives their frames. Call once.
    std::vector<StreamFrames> Finish();

private:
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

} // namespace frames
