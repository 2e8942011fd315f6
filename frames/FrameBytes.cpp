// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameBytes.h"

#include "frames/FileFrames.h"
#include "frames/LaneTable.h"
#include "measure/StreamMeasure.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/DataWalk.h"
#include "realmedia/PacketWalk.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace frames {

namespace {

// Room for the largest slice table before a frame's data.
constexpr std::size_t kTableRoom = 1 + 8 * kMostSlices;

void PutLittle32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

} // namespace

FrameBytes::FrameBytes(VideoCodec codec) : m_codec(codec), m_assembler(codec) {
    m_buffer.resize(kTableRoom);
}

bool FrameBytes::HoldsPart(const Frame& frame, const Part& part) const {
    if (m_offsets.empty()) {
        return true; // no frame was open: this one begins with the part
    }
    if (part.layout == Layout::Whole || part.layout == Layout::Multiple) {
        return false; // the open frame ends before the whole one
    }
    // A part of a frame that spans packets either ends the open frame, or the open frame ends
    // before it and it begins the next. The frame's length tells which; for a part without data
    // the lengths agree, and the part begins a new frame where its number or picture says so.
    if (frame.bytes != m_taken + part.take) {
        return false;
    }
    return part.take != 0 || (part.sequence != 1 && part.picture == m_picture);
}

void FrameBytes::Append(const std::uint8_t* data, std::uint32_t bytes) {
    const std::size_t held = m_buffer.size() - kTableRoom;
    if (m_offsets.size() < kMostSlices) {
        m_offsets.push_back(static_cast<std::uint32_t>(held));
    } else {
        m_capped = true; // the part's data runs on in the table's last part
    }
    m_taken += bytes;
    const std::size_t keep = std::min<std::size_t>(bytes, kMostFrameBytes - held);
    if (keep < bytes) {
        m_capped = true;
    }
    m_buffer.insert(m_buffer.end(), data, data + keep);
}

FrameData FrameBytes::Close(const Frame& frame) {
    if (m_offsets.empty()) {
        m_offsets.push_back(0);
    }
    const std::size_t slices = m_offsets.size();
    const std::size_t start = kTableRoom - (1 + 8 * slices);
    std::uint8_t* table = m_buffer.data() + start;
    table[0] = static_cast<std::uint8_t>(slices - 1);
    for (std::size_t i = 0; i < slices; ++i) {
        PutLittle32(table + 1 + 8 * i, 1);
        PutLittle32(table + 5 + 8 * i, m_offsets[i]);
    }
    return FrameData{frame, std::span<const std::uint8_t>(table, m_buffer.size() - start),
                     static_cast<std::uint16_t>(slices), m_capped};
}

void FrameBytes::Clear() {
    m_buffer.resize(kTableRoom);
    m_offsets.clear();
    m_taken = 0;
    m_capped = false;
}

const std::uint8_t* PayloadOf(const realmedia::PacketHead& head, realmedia::FileReader& file,
                              std::size_t& size, bool& cut) {
    const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
    const std::uint64_t at = head.offset + headBytes;
    size = 0;
    cut = false;
    if (head.length <= headBytes || at >= file.Size()) {
        return nullptr;
    }
    size = head.length - headBytes;
    if (file.Size() - at < size) {
        size = static_cast<std::size_t>(file.Size() - at); // the file ends inside the packet
        cut = true;
    }
    return file.View(at, size); // nullptr when the file shrank while it was read
}

struct FileFrameBytes::Video {
    std::int16_t stream = 0;
    bool multiRate = false;
    std::vector<std::uint16_t> ruleSubstreams;      // multi-rate: the substream of each rule
    std::vector<VideoCodec> codecs;                 // of each lane that may be made
    std::vector<std::unique_ptr<FrameBytes>> lanes; // made as their packets come

    std::optional<std::int32_t> SubstreamOf(std::size_t lane) const {
        return multiRate ? std::optional<std::int32_t>(static_cast<std::int32_t>(lane))
                         : std::nullopt;
    }
};

FileFrameBytes::FileFrameBytes(const std::vector<realmedia::MdprHeader>& streams, FrameSink& sink)
    : m_sink(sink) {
    LaneTable table = LanesOf(streams, LaneTables(streams), &IsRealVideoStream);
    m_lanesLeftOut = table.leftOut;
    m_videos.reserve(table.streams.size());
    for (LaneStream& lanes : table.streams) {
        Video video;
        video.stream = lanes.number;
        video.multiRate = lanes.multiRate;
        video.ruleSubstreams = std::move(lanes.ruleSubstreams);
        for (const std::string_view block : lanes.blocks) {
            video.codecs.push_back(CodecOf(realmedia::VideoCodec(block)));
        }
        video.lanes.resize(lanes.blocks.size());
        m_videoOf.Add(lanes.number) =
            realmedia::CheckedNarrow<std::uint32_t>(m_videos.size(), "video stream count");
        m_videos.push_back(std::move(video));
    }
}

FileFrameBytes::~FileFrameBytes() = default;

void FileFrameBytes::Add(const realmedia::PacketHead& head, realmedia::FileReader& file) {
    std::size_t size = 0;
    bool cut = false;
    if (const std::uint32_t* place = m_videoOf.Find(head.stream)) {
        Video& video = m_videos[*place];
        const std::size_t lane =
            video.multiRate ? measure::SubstreamOf(head, video.ruleSubstreams) : 0;
        if (lane >= video.lanes.size()) {
            return; // a substream the table does not describe, or one left out
        }
        if (const std::uint8_t* payload = PayloadOf(head, file, size, cut)) {
            std::unique_ptr<FrameBytes>& bytes = video.lanes[lane];
            if (!bytes) {
                bytes = std::make_unique<FrameBytes>(video.codecs[lane]);
            }
            bytes->Add(head, payload, size, cut, [&](const FrameData& frame) {
                m_sink.VideoFrame(video.stream, video.SubstreamOf(lane), frame);
            });
        }
        return;
    }
    const std::uint8_t* payload = PayloadOf(head, file, size, cut);
    m_sink.Packet(
        PacketData{head, std::span<const std::uint8_t>(payload, payload ? size : 0), cut});
}

void FileFrameBytes::Finish() {
    for (Video& video : m_videos) {
        for (std::size_t lane = 0; lane < video.lanes.size(); ++lane) {
            if (video.lanes[lane]) {
                video.lanes[lane]->Finish([&](const FrameData& frame) {
                    m_sink.VideoFrame(video.stream, video.SubstreamOf(lane), frame);
                });
            }
        }
    }
}

void WalkFrameBytes(const realmedia::Input& input, FrameSink& sink, const std::atomic<int>* stop) {
    realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(file);
    const realmedia::WalkPlan plan = realmedia::PlanDataWalk(file);
    realmedia::DataWalk walk(file, plan, stop);
    FileFrameBytes frames(streams, sink);
    realmedia::ScanItem item;
    while (walk.Next(item)) {
        if (item.kind == realmedia::ScanItem::Kind::Packet) {
            frames.Add(item.head, file);
        }
    }
    frames.Finish();
}

} // namespace frames
