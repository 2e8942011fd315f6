// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/FrameAssembler.h"
#include "measure/StreamTable.h"
#include "realmedia/FileReader.h"
#include "realmedia/Input.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The bytes of whole frames, for the parts that hand them on (the decoder, the Matroska
// writer): each video frame of a RealVideo stream whole, in the layout RealVideo decoders take,
// and each packet of every other stream as it is. The frames are the assembler's own, so their
// numbers, timestamps, keyframe flags and completeness are exactly those of the frame lists.
//
// A frame's bytes begin with a slice table: one byte, the number of parts less one, then for
// each part two 32-bit little-endian numbers, 1 and the part's offset in the data; then the
// data, the parts one after the other. A frame of one subpacket has one part at offset 0.
namespace frames {

// The most parts a frame's slice table can hold (its count is one byte). The assembler never
// gives a frame more than 128: the parts' 7-bit sequence numbers begin a new frame at 1.
inline constexpr std::size_t kMostSlices = 256;
// The most data bytes a frame keeps; the rest of a larger frame is dropped and the frame is
// marked capped. 128 parts of packets of at most 65,535 bytes stay below it.
inline constexpr std::size_t kMostFrameBytes = std::size_t{8} << 20;

// One video frame and its bytes, valid during the call that hands it on.
struct FrameData {
    const Frame& frame;
    std::span<const std::uint8_t> bytes; // slice table, then the data
    std::uint16_t slices = 0;            // the parts in the table, at least 1
    bool capped = false; // more than kMostFrameBytes, or more parts than the table holds

    // The data after the slice table.
    std::span<const std::uint8_t> Data() const {
        return bytes.subspan(1 + 8 * std::size_t{slices});
    }
};

// The frames of one RealVideo stream (or substream of a multi-rate stream) with their bytes: a
// FrameAssembler, whose parts' data is gathered as it takes them. Its memory holds the one open
// frame, at most kMostFrameBytes.
class FrameBytes {
public:
    explicit FrameBytes(VideoCodec codec);

    // As FrameAssembler::Add, with each frame that ends handed to ended(const FrameData&).
    template <typename Ended>
    void Add(const realmedia::PacketHead& head, const std::uint8_t* payload, std::size_t size,
             bool cut, Ended&& ended);
    // The stream has ended: a frame still open ends incomplete.
    template <typename Ended>
    void Finish(Ended&& ended) {
        m_assembler.Finish([&](const Frame& frame) { Emit(frame, ended); });
    }

private:
    // Whether the frame the assembler hands on while it takes part holds that part.
    bool HoldsPart(const Frame& frame, const Part& part) const;
    void Append(const std::uint8_t* data, std::uint32_t bytes);
    template <typename Ended>
    void Emit(const Frame& frame, Ended& ended) {
        const FrameData data = Close(frame);
        ended(data);
        Clear();
    }
    FrameData Close(const Frame& frame);
    void Clear();

    VideoCodec m_codec;
    FrameAssembler m_assembler;
    // The open frame's data after room for the largest slice table, written before it on Close.
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint32_t> m_offsets; // each part's offset in the data
    std::uint64_t m_taken = 0;            // the data bytes of the open frame's parts, kept or not
    std::uint8_t m_picture = 0;           // the open frame's picture number
    bool m_capped = false;
};

// One packet of a stream without frames (audio, and any other), valid during the call.
struct PacketData {
    const realmedia::PacketHead& head;
    std::span<const std::uint8_t> payload; // after the head, as much as the file holds
    bool cut = false;                      // the file ends inside the packet
};

// Takes what a file's walk yields.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A frame of the video stream with this number; substream: its place in the table of a
    // multi-rate stream, none for a single-rate one.
    virtual void VideoFrame(std::int16_t /*stream*/, std::optional<std::int32_t> /*substream*/,
                            const FrameData& /*frame*/) {}
    virtual void Packet(const PacketData& /*packet*/) {}
};

// The payload of the packet with this head in file, as many bytes as the file holds (cut: fewer
// than the head says); nullptr when it has none there.
const std::uint8_t* PayloadOf(const realmedia::PacketHead& head, realmedia::FileReader& file,
                              std::size_t& size, bool& cut);

// The frames of every RealVideo stream of a file with their bytes, and the packets of its other
// streams, fed the packets in file order. The lanes are FileFrames' (LanesOf in LaneTable.h),
// each made when a packet of its substream comes; the packets of the others are passed over.
class FileFrameBytes {
public:
    // streams: the file's MDPR chunks; the first of a stream number describes it.
    FileFrameBytes(const std::vector<realmedia::MdprHeader>& streams, FrameSink& sink);
    ~FileFrameBytes();
    FileFrameBytes(const FileFrameBytes&) = delete;
    FileFrameBytes& operator=(const FileFrameBytes&) = delete;

    void Add(const realmedia::PacketHead& head, realmedia::FileReader& file);
    // Ends every video stream: open frames end incomplete. Call once.
    void Finish();

    // The substreams of multi-rate tables whose frames are not assembled (LaneTable::leftOut).
    std::uint64_t LanesLeftOut() const { return m_lanesLeftOut; }

private:
    struct Video;
    std::vector<Video> m_videos;
    measure::StreamTable<std::uint32_t> m_videoOf; // the place in m_videos of a stream number
    FrameSink& m_sink;
    std::uint64_t m_lanesLeftOut = 0;
};

// Walks the file's packets (realmedia::DataWalk, past damage) into sink: FileFrameBytes over
// the file's MDPR chunks. Stops early when stop is set.
void WalkFrameBytes(const realmedia::Input& input, FrameSink& sink,
                    const std::atomic<int>* stop = nullptr);

template <typename Ended>
void FrameBytes::Add(const realmedia::PacketHead& head, const std::uint8_t* payload,
                     std::size_t size, bool cut, Ended&& ended) {
    std::size_t at = 0;
    bool first = true;
    while (at < size) {
        Part part;
        ReadPart(m_codec, payload, size, cut, at, part);
        part.first = first;
        first = false;
        if (part.unreadable) {
            m_assembler.Take(head, part, [&](const Frame& frame) { Emit(frame, ended); });
            continue;
        }
        const std::uint8_t* const data = payload + at - part.take;
        bool held = false;
        m_assembler.Take(head, part, [&](const Frame& frame) {
            if (!held && HoldsPart(frame, part)) {
                Append(data, part.take);
                held = true;
            }
            Emit(frame, ended);
        });
        if (!held) {
            if (m_offsets.empty()) {
                m_picture = part.picture;
            }
            Append(data, part.take); // the part of a frame still open
        }
    }
}

} // namespace frames
