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

std::int32_t FrameWalk::Prepare(std::size_t k, const realmedia::PacketHead& head,
                                realmedia::FileReader& file) {
    VideoCodec codec = VideoCodec::Other;
    if (!m_frames.LaneCodec(head, codec)) {
        return 0;
    }
    std::size_t size = 0;
    bool cut = false;
    const std::uint8_t* const payload = PayloadOf(head, file, size, cut);
    if (payload == nullptr) {
        return 0;
    }
    std::vector<Part>& ahead = m_ahead[k].parts;
    const std::size_t before = ahead.size();
    ReadParts(codec, payload, size, cut, [&ahead](const Part& part) { ahead.push_back(part); });
    // A payload of at most 65,535 bytes has fewer parts than that: each has a header.
    const std::size_t parts = ahead.size() - before;
    if (ahead.size() > kAheadParts / measure::kMostStretches) {
        ahead.resize(before);
        return measure::kEndStretch;
    }
    return static_cast<std::int32_t>(parts);
}

std::vector<StreamFrames> FrameWalk::Finish() {
    m_frames.Finish();
    return m_frames.Streams();
}

} // namespace frames
