// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameWalk.h"

namespace frames {

FrameWalk::FrameWalk(const std::vector<realmedia::MdprHeader>& streams, std::int64_t linkBps,
                     std::int64_t prerollMs, bool keep)
    : m_frames(streams, keep), m_buffer(linkBps, prerollMs) {}

FrameWalk::FrameWalk(const std::vector<realmedia::MdprHeader>& streams,
                     const realmedia::MultiRateTables& tables, std::int64_t linkBps,
                     std::int64_t prerollMs, bool keep)
    : m_frames(streams, tables, keep), m_buffer(linkBps, prerollMs) {}

const std::uint8_t* FrameWalk::PayloadOf(const realmedia::PacketHead& head,
                                         realmedia::FileReader& file, std::size_t& size,
                                         bool& cut) {
    // A packet without payload bytes in the file has no part of a frame.
    const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
    const std::uint64_t at = head.offset + headBytes;
    if (head.length <= headBytes || at >= file.Size()) {
        return nullptr;
    }
    size = head.length - headBytes;
    cut = false;
    if (file.Size() - at < size) {
        size = static_cast<std::size_t>(file.Size() - at); // the file ends inside the packet
        cut = true;
    }
    return file.View(at, size); // nullptr when the file shrank while it was read
}

void FrameWalk::PacketPayload(FileFrames::Lane& lane, const realmedia::PacketHead& head,
                              realmedia::FileReader& file) {
    std::size_t size = 0;
    bool cut = false;
    if (const std::uint8_t* payload = PayloadOf(head, file, size, cut)) {
        m_frames.Add(lane, head, payload, size, cut);
    }
}

std::vector<StreamFrames> FrameWalk::Finish() {
    m_frames.Finish();
    return m_frames.Streams();
}

} // namespace frames
