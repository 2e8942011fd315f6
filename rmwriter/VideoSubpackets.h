// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rmwriter/RmWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The subpacket layouts of RealVideo packet payloads, written byte by byte: for fixtures whose
// frames span packets or share one. The top two bits of the first byte name the layout; the
// numbers are 14-bit (bit 14 set) or 30-bit big-endian.
namespace rmwriter {

inline std::string SubpacketNumber(std::uint32_t value) {
    std::string out;
    if (value < 0x4000) {
        out += static_cast<char>(0x40 | (value >> 8));
        out += static_cast<char>(value & 0xFF);
    } else {
        out += static_cast<char>((value >> 24) & 0x3F);
        out += static_cast<char>((value >> 16) & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
        out += static_cast<char>(value & 0xFF);
    }
    return out;
}

// A whole frame: the rest of the packet.
inline std::string VideoWhole(const std::string& data) {
    return std::string("\x40\x01", 2) + data;
}
// A part of a frame of total bytes beginning at offset; the rest of the packet. The low 6 bits of
// the first byte are the frame's parts less one (FFmpeg's demuxer takes no more parts than
// they allow room for).
inline std::string VideoPart(int sequence, std::uint32_t total, std::uint32_t offset, int picture,
                             const std::string& data, int parts = 1) {
    return std::string(1, static_cast<char>((parts - 1) & 0x3F)) + static_cast<char>(sequence) +
           SubpacketNumber(total) + SubpacketNumber(offset) + static_cast<char>(picture) + data;
}
// The last part of a frame of total bytes: data.size() bytes to its end.
inline std::string VideoLast(int sequence, std::uint32_t total, int picture,
                             const std::string& data, int parts = 1) {
    return std::string(1, static_cast<char>(0x80 | ((parts - 1) & 0x3F))) +
           static_cast<char>(sequence) + SubpacketNumber(total) +
           SubpacketNumber(static_cast<std::uint32_t>(data.size())) + static_cast<char>(picture) +
           data;
}
// One of several frames in a packet, with its own timestamp.
inline std::string VideoMultiple(std::uint32_t timestamp, int picture, const std::string& data) {
    return std::string(1, '\xC0') + SubpacketNumber(static_cast<std::uint32_t>(data.size())) +
           SubpacketNumber(timestamp) + static_cast<char>(picture) + data;
}

// A video frame to lay into packets.
struct VideoFrame {
    std::int32_t timestamp = 0;
    bool key = false;
    std::string data;
};

// How PackVideoFrames lays frames into packets.
struct VideoPacking {
    std::size_t payloadBytes = 1400; // the most payload bytes of a packet
    // A whole frame that shares its packet: one of several frames (layout 11, with its own
    // timestamp) when true, else a last part that is also the first (layout 10, part 1).
    bool multiple = true;
    // A keyframe opens a packet of its own, as producers lay them for seeking.
    bool keyframeOpensPacket = true;
};

// The frames of stream laid one after another into packets of at most payloadBytes, as a
// producer that fills its packets does: a frame that fits in what is left of the packet goes
// there whole, a packet alone holds it as the rest of the packet (layout 01), and a longer
// frame begins in the rest of the packet and goes on in the next ones, so that a packet can
// hold the tail of one frame and the head of the next. A packet has the timestamp and the
// keyframe flag of the frame whose subpacket opens it.
std::vector<Packet> PackVideoFrames(const std::vector<VideoFrame>& frames, std::int32_t stream,
                                    const VideoPacking& packing = {});

// Frame data of n bytes whose first byte is first (the picture type bits).
inline std::string FrameData(std::uint8_t first, std::size_t n) {
    std::string out(n, '\x11');
    if (n > 0) {
        out[0] = static_cast<char>(first);
    }
    return out;
}

// The first byte of an RV40 slice header of each type.
inline constexpr std::uint8_t kRv40I = 0x00;
inline constexpr std::uint8_t kRv40P = 0x40;
inline constexpr std::uint8_t kRv40B = 0x60;

} // namespace rmwriter
