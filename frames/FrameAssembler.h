// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/PictureType.h"
#include "realmedia/PacketHead.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace frames {

// One video frame as a player assembles it from the packets of its stream.
struct Frame {
    std::int64_t number = 0;      // 0-based, in the order the frames end in the stream
    std::int32_t timestampMs = 0; // as the file stores it: decode order
    std::uint64_t offset = 0;     // file offset of the head of the packet the frame begins in
    std::uint32_t bytes = 0;      // the frame's data that is there, without subpacket headers
    std::uint32_t packets = 0;    // the packets it spans
    PictureType type = PictureType::Unknown;
    bool keyframe = false; // the flag of the packet whose first subpacket begins the frame
    bool complete = false; // every part there, and the lengths agree
};

// The subpacket layouts of a RealVideo packet's payload, named by the top two bits of the
// subpacket's first byte.
enum class Layout : std::uint8_t {
    Partial = 0,  // one part of a frame that spans packets; the rest of the payload is its data
    Whole = 1,    // one whole frame: the rest of the payload
    LastPart = 2, // the last part of a frame; another subpacket may follow it
    Multiple = 3, // one whole frame of several in the packet, with its length and timestamp
};

// A subpacket's header. Partial, LastPart and Multiple give the frame's length and a second
// number (the part's offset in the frame for Partial, the length of the part for LastPart, the
// frame's timestamp for Multiple), each a big-endian 16-bit number whose bit 14 says it is a
// 14-bit one, else a 30-bit one of 32 bits; then the picture number. All but Multiple have a
// sequence byte after the first, whose low 7 bits number the parts of a frame from 1.
struct Subpacket {
    Layout layout = Layout::Whole;
    std::uint8_t sequence = 0; // low 7 bits
    std::uint32_t frameBytes = 0;
    std::uint32_t second = 0;
    std::uint8_t picture = 0;
    std::size_t headerBytes = 0;
};

// Reads the subpacket header at data; false when the bytes end inside it. Inline: the
// assembler reads one for every subpacket.
bool ReadSubpacket(const std::uint8_t* data, std::size_t size, Subpacket& sub);

// Assembles the frames of one RealVideo stream (or one substream of a multi-rate stream) from
// its packets in file order. Its memory does not grow with the stream: it holds the one frame
// still open.
class FrameAssembler {
public:
    explicit FrameAssembler(VideoCodec codec) : m_codec(codec) {}

    // One packet: its head and the payload after the head, as many of its bytes as the file
    // holds; cut when the file ends inside the packet, so that what runs to its end is not all
    // there. Each frame that ends in it is handed to ended(const Frame&), in order. A template,
    // so that the frames go straight to their taker without a list between.
    template <typename Ended>
    void Add(const realmedia::PacketHead& head, const std::uint8_t* payload, std::size_t size,
             bool cut, Ended&& ended);
    // The stream has ended: a frame still open ends incomplete.
    template <typename Ended>
    void Finish(Ended&& ended) {
        if (m_open) {
            EmitOpen(false, ended);
        }
    }

    // The same, with the frames appended to done.
    void Add(const realmedia::PacketHead& head, const std::uint8_t* payload, std::size_t size,
             std::vector<Frame>& done, bool cut = false) {
        Add(head, payload, size, cut, [&done](const Frame& frame) { done.push_back(frame); });
    }
    void Finish(std::vector<Frame>& done) {
        Finish([&done](const Frame& frame) { done.push_back(frame); });
    }

private:
    void Begin(const realmedia::PacketHead& head, const Subpacket& sub, bool startsPacket,
               const std::uint8_t* data, std::size_t size);
    template <typename Ended>
    void Emit(Frame& frame, Ended& ended) {
        frame.number = m_ended++;
        ended(std::as_const(frame));
    }
    template <typename Ended>
    void EmitOpen(bool complete, Ended& ended) {
        m_frame.complete = complete;
        m_open = false;
        Emit(m_frame, ended);
    }

    VideoCodec m_codec;
    std::int64_t m_ended = 0; // frames ended so far: the next one's number
    bool m_open = false;
    Frame m_frame;                  // the open frame
    std::uint32_t m_total = 0;      // its length as its first part says
    std::uint32_t m_gathered = 0;   // the bytes of its parts, with gaps counted as there
    std::uint8_t m_picture = 0;     // its picture number
    std::uint8_t m_nextPart = 0;    // the sequence number its next part should have
    bool m_broken = false;          // a part missing, or lengths that disagree
    std::uint64_t m_lastPacket = 0; // offset of the last packet counted for it
};

namespace subpacket {

// A 14-bit or 30-bit number; 0 bytes when the data ends inside it.
inline std::size_t ReadNumber(const std::uint8_t* data, std::size_t size, std::uint32_t& value) {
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

} // namespace subpacket

inline bool ReadSubpacket(const std::uint8_t* data, std::size_t size, Subpacket& sub) {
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
        const std::size_t lengthBytes = subpacket::ReadNumber(data + at, size - at, sub.frameBytes);
        if (lengthBytes == 0) {
            return false;
        }
        at += lengthBytes;
        const std::size_t secondBytes = subpacket::ReadNumber(data + at, size - at, sub.second);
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

inline void FrameAssembler::Begin(const realmedia::PacketHead& head, const Subpacket& sub,
                                  bool startsPacket, const std::uint8_t* data, std::size_t size) {
    m_open = true;
    // Field by field: a whole new Frame copied in stalls on its own just-written bytes.
    m_frame.number = 0;
    m_frame.timestampMs = head.timestamp;
    m_frame.offset = head.offset;
    m_frame.bytes = 0;
    m_frame.keyframe = startsPacket && (head.flags & realmedia::kKeyframeFlag) != 0;
    m_frame.complete = false;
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

template <typename Ended>
void FrameAssembler::Add(const realmedia::PacketHead& head, const std::uint8_t* payload,
                         std::size_t size, bool cut, Ended&& ended) {
    std::size_t at = 0;
    bool startsPacket = true;
    while (at < size) {
        Subpacket sub;
        if (!ReadSubpacket(payload + at, size - at, sub)) {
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
                EmitOpen(false, ended); // its last part never came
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
            Emit(frame, ended);
            at += take;
            continue;
        }

        // One part of a frame that spans packets.
        const bool newFrame = !m_open || sub.sequence == 1 || sub.picture != m_picture;
        if (newFrame) {
            if (m_open) {
                EmitOpen(false, ended);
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
            EmitOpen(whole, ended);
        }
    }
}

} // namespace frames
