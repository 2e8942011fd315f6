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
    std::int64_t number = 0; // 0-based, in the order the frames end in the stream
    // As the file stores it, in decode order: the timestamp of the packet the frame ends in
    // (its last part that is there), or a frame's own of several in one packet.
    std::int32_t timestampMs = 0;
    std::uint64_t offset = 0;  // file offset of the head of the packet the frame begins in
    std::uint32_t bytes = 0;   // the frame's data that is there, without subpacket headers
    std::uint32_t packets = 0; // the packets it spans
    PictureType type = PictureType::Unknown;
    // The keyframe flag of the packet whose first subpacket begins the frame; of one that
    // begins inside a packet, the flag of the packet its last part (that is there) opens.
    bool keyframe = false;
    bool complete = false; // every part there, and the lengths agree

    bool operator==(const Frame&) const = default;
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

// One subpacket of a packet's payload as the assembler takes it: its header, how much of the
// payload after it there is and how much of that its frame holds, and the picture type where a
// frame begins in it. It is read from the payload alone, with no state of the stream, so that
// the payloads can be read apart from the assembling, on another thread.
struct Part {
    std::uint32_t frameBytes = 0;
    std::uint32_t second = 0;
    std::uint32_t left = 0; // the payload's bytes after the header
    std::uint32_t take = 0; // those of them that are the part's data
    Layout layout = Layout::Whole;
    std::uint8_t sequence = 0;
    std::uint8_t picture = 0;
    PictureType type = PictureType::Unknown; // a whole frame's, or a first part's
    bool first = false;                      // the packet's first subpacket
    bool runsToCut = false;                  // its data runs to where the file ends
    bool unreadable = false; // the header cannot be read: nor can the rest of the packet
};

// The part at offset at of the payload (size bytes, cut when the file ends inside the packet),
// at moved past it; an unreadable part moves at to size. Inline: the assembler reads one for
// every subpacket.
void ReadPart(VideoCodec codec, const std::uint8_t* payload, std::size_t size, bool cut,
              std::size_t& at, Part& part);

// Each part of the payload in turn, to visit(const Part&), the first marked first: what the
// assembler takes from a packet, read from the payload alone.
template <typename Visit>
void ReadParts(VideoCodec codec, const std::uint8_t* payload, std::size_t size, bool cut,
               Visit&& visit) {
    std::size_t at = 0;
    bool first = true;
    while (at < size) {
        Part part;
        ReadPart(codec, payload, size, cut, at, part);
        part.first = first;
        first = false;
        visit(std::as_const(part));
    }
}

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
             bool cut, Ended&& ended) {
        ReadParts(m_codec, payload, size, cut, [&](const Part& part) { Take(head, part, ended); });
    }
    // One part of the packet with this head, read by ReadParts: Add is Take for each part of the
    // payload in turn.
    template <typename Ended>
    void Take(const realmedia::PacketHead& head, const Part& part, Ended&& ended);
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
    void Begin(const realmedia::PacketHead& head, const Part& part);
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
    bool m_beganInside = false;     // it began behind another subpacket of its packet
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

inline void ReadPart(VideoCodec codec, const std::uint8_t* payload, std::size_t size, bool cut,
                     std::size_t& at, Part& part) {
    Subpacket sub;
    if (!ReadSubpacket(payload + at, size - at, sub)) {
        part.unreadable = true;
        at = size;
        return;
    }
    at += sub.headerBytes;
    const std::uint8_t* data = payload + at;
    const std::size_t left = size - at;
    part.layout = sub.layout;
    part.sequence = sub.sequence;
    part.frameBytes = sub.frameBytes;
    part.second = sub.second;
    part.picture = sub.picture;
    part.left = static_cast<std::uint32_t>(left);
    std::size_t take = left;
    switch (sub.layout) {
    case Layout::Multiple:
        if (sub.frameBytes <= left) {
            take = sub.frameBytes; // else longer than the packet holds
        }
        [[fallthrough]];
    case Layout::Whole:
        part.type = ReadPictureType(codec, data, take);
        break;
    case Layout::LastPart:
        if (sub.second <= left) {
            take = sub.second;
        }
        [[fallthrough]];
    case Layout::Partial:
        // Without its first part a frame's header is not there to read.
        if (sub.sequence == 1) {
            part.type = ReadPictureType(codec, data, left);
        }
        break;
    }
    part.take = static_cast<std::uint32_t>(take);
    part.runsToCut = cut && at + take == size;
    at += take;
}

inline void FrameAssembler::Begin(const realmedia::PacketHead& head, const Part& part) {
    m_open = true;
    // Field by field: a whole new Frame copied in stalls on its own just-written bytes.
    m_frame.number = 0;
    m_frame.offset = head.offset;
    m_frame.bytes = 0;
    m_frame.keyframe = part.first && (head.flags & realmedia::kKeyframeFlag) != 0;
    m_beganInside = !part.first;
    m_frame.complete = false;
    const bool first = part.sequence == 1;
    m_frame.type = part.type;
    m_total = part.frameBytes;
    m_gathered = 0;
    m_picture = part.picture;
    m_broken = !first;
    m_lastPacket = head.offset;
    m_frame.packets = 1;
}

template <typename Ended>
void FrameAssembler::Take(const realmedia::PacketHead& head, const Part& part, Ended&& ended) {
    if (part.unreadable) {
        m_broken = m_broken || m_open; // the rest of the packet cannot be read
        return;
    }
    if (part.layout == Layout::Whole || part.layout == Layout::Multiple) {
        if (m_open) {
            EmitOpen(false, ended); // its last part never came
        }
        Frame frame;
        frame.offset = head.offset;
        frame.packets = 1;
        frame.keyframe = part.first && (head.flags & realmedia::kKeyframeFlag) != 0;
        frame.complete = true;
        if (part.layout == Layout::Multiple) {
            // The subpacket carries the frame's own timestamp.
            frame.timestampMs = static_cast<std::int32_t>(part.second);
            frame.complete = part.frameBytes <= part.left; // else longer than the packet holds
        } else {
            frame.timestampMs = head.timestamp;
        }
        if (part.runsToCut) {
            frame.complete = false; // it runs to where the file ends
        }
        frame.bytes = part.take;
        frame.type = part.type;
        Emit(frame, ended);
        return;
    }

    // One part of a frame that spans packets.
    const bool newFrame = !m_open || part.sequence == 1 || part.picture != m_picture;
    if (newFrame) {
        if (m_open) {
            EmitOpen(false, ended);
        }
        Begin(head, part);
    } else {
        if (part.sequence != m_nextPart || part.frameBytes != m_total) {
            m_broken = true; // a part is missing, or the parts disagree on the length
        }
        if (head.offset != m_lastPacket) {
            ++m_frame.packets;
            m_lastPacket = head.offset;
        }
    }
    // A frame whose parts span packets has the time of the packet its last part opens: that
    // packet's timestamp is its own, where the one it begins in belongs to the frame before. So
    // is the packet's keyframe flag, for a frame that begins inside a packet.
    m_frame.timestampMs = head.timestamp;
    if (m_beganInside) {
        m_frame.keyframe = part.first && (head.flags & realmedia::kKeyframeFlag) != 0;
    }
    std::uint32_t partAt = part.second; // where the part begins in the frame
    if (part.layout == Layout::LastPart) {
        if (part.second > part.left) {
            m_broken = true; // the part is longer than the packet holds
        }
        partAt = m_total >= part.second ? m_total - part.second : 0;
        if (m_total < part.second) {
            m_broken = true;
        }
    }
    if (partAt != m_gathered) {
        m_broken = true; // bytes before this part are missing, or parts overlap
    }
    m_gathered = partAt + part.take;
    m_frame.bytes += part.take;
    if (part.runsToCut) {
        m_broken = true; // the part runs to where the file ends
    }
    m_nextPart = static_cast<std::uint8_t>((part.sequence + 1) & 0x7FU);
    if (part.layout == Layout::LastPart || m_gathered >= m_total) {
        const bool whole = !m_broken && m_gathered == m_total && m_frame.bytes == m_total;
        EmitOpen(whole, ended);
    }
}

} // namespace frames
