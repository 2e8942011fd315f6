// SPDX-License-Identifier: GPL-3.0-or-later
#include "rmwriter/VideoSubpackets.h"

namespace rmwriter {

namespace {

std::size_t NumberBytes(std::size_t value) {
    return value < 0x4000 ? 2 : 4;
}

// The bytes of a subpacket header: the two layout bytes, two numbers and the picture number.
std::size_t PartHeaderBytes(std::size_t total, std::size_t second) {
    return 2 + NumberBytes(total) + NumberBytes(second) + 1;
}

// The parts a frame of n bytes beginning at used bytes of a packet is cut into: their sizes.
std::vector<std::size_t> CutFrame(std::size_t n, std::size_t used, std::size_t capacity) {
    std::vector<std::size_t> sizes;
    std::size_t offset = 0;
    while (offset < n) {
        const std::size_t left = capacity - used;
        if (PartHeaderBytes(n, n - offset) + (n - offset) <= left) {
            sizes.push_back(n - offset); // the last part; the packet may go on after it
            break;
        }
        const std::size_t take = left - PartHeaderBytes(n, offset);
        sizes.push_back(take);
        offset += take;
        used = 0;
    }
    return sizes;
}

} // namespace

std::vector<Packet> PackVideoFrames(const std::vector<VideoFrame>& frames, std::int32_t stream,
                                    const VideoPacking& packing) {
    const std::size_t capacity = packing.payloadBytes;
    // Room for a part's header and a few bytes of its frame: below it a packet is closed.
    constexpr std::size_t kSmallestPart = 16 + 11;
    std::vector<Packet> packets;
    std::string payload;
    const VideoFrame* opener = nullptr; // the frame of the packet's first subpacket
    const VideoFrame* lone = nullptr;   // the frame of the packet, while it holds one whole
    const auto open = [&](const VideoFrame& frame) {
        if (opener == nullptr) {
            opener = &frame;
        }
    };
    const auto close = [&] {
        if (opener == nullptr) {
            return;
        }
        Packet packet;
        packet.stream = stream;
        packet.timestamp = opener->timestamp;
        packet.flags = opener->key ? std::uint8_t{0x02} : std::uint8_t{0};
        packet.payload = lone != nullptr ? VideoWhole(lone->data) : payload;
        packet.payloadBytes = static_cast<std::int32_t>(packet.payload->size());
        packets.push_back(std::move(packet));
        payload.clear();
        opener = nullptr;
        lone = nullptr;
    };
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const VideoFrame& frame = frames[k];
        const int picture = static_cast<int>(k & 0xFF);
        const std::size_t n = frame.data.size();
        if (frame.key && packing.keyframeOpensPacket) {
            close();
        }
        const std::size_t wholeHeader =
            packing.multiple
                ? 1 + NumberBytes(n) + NumberBytes(static_cast<std::uint32_t>(frame.timestamp)) + 1
                : PartHeaderBytes(n, n);
        if (payload.size() + wholeHeader + n <= capacity) {
            lone = opener == nullptr ? &frame : nullptr;
            open(frame);
            const auto bytes = static_cast<std::uint32_t>(n);
            payload += packing.multiple ? VideoMultiple(static_cast<std::uint32_t>(frame.timestamp),
                                                        picture, frame.data)
                                        : VideoLast(1, bytes, picture, frame.data);
            continue;
        }
        if (capacity - payload.size() < kSmallestPart) {
            close();
        }
        lone = nullptr;
        const std::vector<std::size_t> sizes = CutFrame(n, payload.size(), capacity);
        const int parts = static_cast<int>(sizes.size());
        std::size_t offset = 0;
        for (int part = 0; part < parts; ++part) {
            open(frame);
            const std::size_t size = sizes[static_cast<std::size_t>(part)];
            const std::string data = frame.data.substr(offset, size);
            const auto total = static_cast<std::uint32_t>(n);
            if (part + 1 == parts) {
                payload += VideoLast(part + 1, total, picture, data, parts);
            } else {
                payload += VideoPart(part + 1, total, static_cast<std::uint32_t>(offset), picture,
                                     data, parts);
                close();
            }
            offset += size;
        }
    }
    close();
    return packets;
}

} // namespace rmwriter
