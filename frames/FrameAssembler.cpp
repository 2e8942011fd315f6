// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameAssembler.h"

namespace frames {

namespace {

// A 14-bit or 30-bit number; 0 bytes when the data ends inside it.
[[gnu::always_inline]] inline std::size_t ReadNumber(const std::uint8_t* data, std::size_t size,
                                                     std::uint32_t& value) {
    if (size < 2) {
        return 0;
    }
    const std::uint32_t high = ((std::uint32_t{data[0]} << 8) | data[1]) & 0x7FFFU;
    if ((high & 0x4000U) != 0) {
        value = high & 0x3FFFU;
        return 2;
    }
    if (size < 4) {
        return 0;
    }
    value = (high << 16) | (std::uint32_t{data[2]} << 8) | data[3];
    return 4;
}

// The body of ReadSubpacket, inlined into the assembler's loop, which runs once per subpacket.
[[gnu::always_inline]] inline bool ReadSubpacketInline(const std::uint8_t* data, std::size_t size,
                                                       Subpacket& sub) {
    std::size_t at = 0;
    if (size < 1) {
        return false;
    }
    const std::uint8_t first = data[at++];
    sub.layout = static_cast<Layout>(first >> 6);
    sub.sequence = 0;
    sub.frameBytes = 0;
    sub.second = 0;
    sub.picture = 0;
    if (sub.layout != Layout::Multiple) {
        if (at >= size) {
            return false;
        }
        sub.sequence = data[at++] & 0x7FU;
    }
    if (sub.layout != Layout::Whole) {
        const std::size_t lengthBytes = ReadNumber(data + at, size - at, sub.frameBytes);
        if (lengthBytes == 0) {
            return false;
        }
        at += lengthBytes;
        const std::size_t secondBytes = ReadNumber(data + at, size - at, sub.second);
        if (secondBytes == 0) {
            return false;
        }
        at += secondBytes;
        if (at >= size) {
            return false;
        }
        sub.picture = data[at++];
    }
    sub.headerBytes = at;
    return true;
}

} // namespace

bool ReadSubpacket(const std::uint8_t* data, std::size_t size, Subpacket& sub) {
    return ReadSubpacketInline(data, size, sub);
}

void FrameAssembler::Emit(Frame frame, std::vector<Frame>& done) {
    frame.number = m_ended++;
    done.push_back(frame);
}

void FrameAssembler::EmitOpen(bool complete, std::vector<Frame>& done) {
    m_frame.complete = complete;
    m_open = false;
    Emit(m_frame, done);
}

void FrameAssembler::Begin(const realmedia::PacketHead& head, const Subpacket& sub,
                           bool startsPacket, const std::uint8_t* data, std::size_t size) {
    m_open = true;
    m_frame = Frame{};
    m_frame.timestampMs = head.timestamp;
    m_frame.offset = head.offset;
    m_frame.keyframe = startsPacket && (head.flags & realmedia::kKeyframeFlag) != 0;
    // Without its first part the frame's header is not there to read.
    const bool first = sub.sequence == 1;
    m_frame.type = first ? ReadPictureType(m_codec, data, size) : PictureType::Unknown;
    m_total = sub.frameBytes;
    m_gathered = 0;
    m_picture = sub.picture;
    m_broken = !first;
    m_lastPacket = head.offset;
    m_frame.packets = 1;
}

void FrameAssembler::Add(const realmedia::PacketHead& head, const std::uint8_t* payload,
                         std::size_t size, std::vector<Frame>& done, bool cut) {
    std::size_t at = 0;
    bool startsPacket = true;
    while (at < size) {
        Subpacket sub;
        if (!ReadSubpacketInline(payload + at, size - at, sub)) {
            m_broken = m_broken || m_open; // the rest of the packet cannot be read
            return;
        }
        at += sub.headerBytes;
        const std::uint8_t* data = payload + at;
        const std::size_t left = size - at;
        const bool starts = startsPacket;
        startsPacket = false;

        if (sub.layout == Layout::Whole || sub.layout == Layout::Multiple) {
            if (m_open) {
                EmitOpen(false, done); // its last part never came
            }
            Frame frame;
            frame.offset = head.offset;
            frame.packets = 1;
            frame.keyframe = starts && (head.flags & realmedia::kKeyframeFlag) != 0;
            std::size_t take = left;
            frame.complete = true;
            if (sub.layout == Layout::Multiple) {
                // The subpacket carries the frame's own timestamp.
                frame.timestampMs = static_cast<std::int32_t>(sub.second);
                if (sub.frameBytes > left) {
                    frame.complete = false; // longer than the packet holds
                } else {
                    take = sub.frameBytes;
                }
            } else {
                frame.timestampMs = head.timestamp;
            }
            if (cut && at + take == size) {
                frame.complete = false; // it runs to where the file ends
            }
            frame.bytes = static_cast<std::uint32_t>(take);
            frame.type = ReadPictureType(m_codec, data, take);
            Emit(frame, done);
            at += take;
            continue;
        }

        // One part of a frame that spans packets.
        const bool newFrame = !m_open || sub.sequence == 1 || sub.picture != m_picture;
        if (newFrame) {
            if (m_open) {
                EmitOpen(false, done);
            }
            Begin(head, sub, starts, data, left);
        } else {
            if (sub.sequence != m_nextPart || sub.frameBytes != m_total) {
                m_broken = true; // a part is missing, or the parts disagree on the length
            }
            if (head.offset != m_lastPacket) {
                ++m_frame.packets;
                m_lastPacket = head.offset;
            }
        }
        std::size_t take = left;
        std::uint32_t partAt = sub.second; // where the part begins in the frame
        if (sub.layout == Layout::LastPart) {
            if (sub.second > left) {
                m_broken = true; // the part is longer than the packet holds
            } else {
                take = sub.second;
            }
            partAt = m_total >= sub.second ? m_total - sub.second : 0;
            if (m_total < sub.second) {
                m_broken = true;
            }
        }
        if (partAt != m_gathered) {
            m_broken = true; // bytes before this part are missing, or parts overlap
        }
        m_gathered = partAt + static_cast<std::uint32_t>(take);
        m_frame.bytes += static_cast<std::uint32_t>(take);
        if (cut && at + take == size) {
            m_broken = true; // the part runs to where the file ends
        }
        m_nextPart = static_cast<std::uint8_t>((sub.sequence + 1) & 0x7FU);
        at += take;
        if (sub.layout == Layout::LastPart || m_gathered >= m_total) {
            const bool whole = !m_broken && m_gathered == m_total && m_frame.bytes == m_total;
            EmitOpen(whole, done);
        }
    }
}

void FrameAssembler::Finish(std::vector<Frame>& done) {
    if (m_open) {
        EmitOpen(false, done);
    }
}

} // namespace frames
