// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/BufferModel.h"
#include "frames/FileFrames.h"
#include "measure/FileMeasure.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"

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

    FileFrames& Frames() { return m_frames; }
    // The buffer model is not played: for output that has no use for it.
    void WithoutBuffer() { m_playBuffer = false; }
    BufferModel& Buffer() { return m_buffer; }

    // Inline, for a tap that hands it every packet of the walk.
    void Packet(const realmedia::PacketHead& head, realmedia::FileReader& file) override;

    // After the walk: ends the streams and gives their frames. Call once.
    std::vector<StreamFrames> Finish();

private:
    FileFrames m_frames;
    BufferModel m_buffer;
    bool m_playBuffer = true;
};

inline void FrameWalk::Packet(const realmedia::PacketHead& head, realmedia::FileReader& file) {
    if (m_playBuffer) {
        m_buffer.Add(head);
    }
    if (!m_frames.Wants(head.stream)) {
        return;
    }
    const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
    if (head.length <= headBytes) {
        m_frames.Add(head, nullptr, 0);
        return;
    }
    const std::uint64_t at = head.offset + headBytes;
    std::size_t size = head.length - headBytes;
    if (at >= file.Size()) {
        m_frames.Add(head, nullptr, 0, true);
        return;
    }
    bool cut = false;
    if (file.Size() - at < size) {
        size = static_cast<std::size_t>(file.Size() - at); // the file ends inside the packet
        cut = true;
    }
    const std::uint8_t* payload = file.View(at, size);
    if (payload == nullptr) {
        m_frames.Add(head, nullptr, 0, true); // the file shrank while it was read
        return;
    }
    m_frames.Add(head, payload, size, cut);
}

} // namespace frames
