// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameWalk.h"

namespace frames {

FrameWalk::FrameWalk(const std::vector<realmedia::MdprHeader>& streams, std::int64_t linkBps,
                     std::int64_t prerollMs, bool keep)
    : m_frames(streams, keep), m_buffer(linkBps, prerollMs) {}

void FrameWalk::PacketPayload(FileFrames::Lane& lane, const realmedia::PacketHead& head,
                              realmedia::FileReader& file) {
    // A packet without payload bytes in the file has no part of a frame.
    const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
    const std::uint64_t at = head.offset + headBytes;
    if (head.length <= headBytes || at >= file.Size()) {
        return;
    }
    std::size_t size = head.length - headBytes;
    bool cut = false;
    if (file.Size() - at < size) {
        size = static_cast<std::size_t>(file.Size() - at); // the file ends inside the packet
        cut = true;
    }
    const std::uint8_t* payload = file.View(at, size);
    if (payload == nullptr) {
        return; // the file shrank while it was read
    }
    m_frames.Add(lane, head, payload, size, cut);
}

std::vector<StreamFrames> FrameWalk::Finish() {
    m_frames.Finish();
    return m_frames.Streams();
}

} // namespace frames
