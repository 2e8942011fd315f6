// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/PictureType.h"
#include "realmedia/PacketHead.h"

#include <cstddef>
#include <cstdint>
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

// Reads the subpacket header at data; false when the bytes end inside it.
bool ReadSubpacket(const std::uint8_t* data, std::size_t size, Subpacket& sub);

// Assembles the frames of one RealVideo stream (or one substream of a multi-rate stream) from
// its packets in file order. Its memory does not grow with the stream: it holds the one frame
// still open.
class FrameAssembler {
public:
    explicit FrameAssembler(VideoCodec codec) : m_codec(codec) {}

    // One packet: its head and the payload after the head, as many of its bytes as the file
    // holds; cut when the file ends inside the packet, so that what runs to its end is not all
    // there. The frames that end in it are appended to done.
    void Add(const realmedia::PacketHead& head, const std::uint8_t* payload, std::size_t size,
             std::vector<Frame>& done, bool cut = false);
    // The stream has ended: a frame still open ends incomplete.
    void Finish(std::vector<Frame>& done);

private:
    void Begin(const realmedia::PacketHead& head, const Subpacket& sub, bool startsPacket,
               const std::uint8_t* data, std::size_t size);
    void Emit(Frame frame, std::vector<Frame>& done);
    void EmitOpen(bool complete, std::vector<Frame>& done);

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

} // namespace frames
