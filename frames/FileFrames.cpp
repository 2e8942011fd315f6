// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FileFrames.h"

#include "realmedia/Checked.h"

#include <algorithm>

namespace frames {

// Routes the packets of a file's RealVideo streams to one assembler per lane and gathers figures
// on the frames that come out. The constructor lays out the lanes; Add feeds a packet to its
// lane's assembler, and each frame that ends there passes through Ended into the lane's stats and
// on to the observer, if one is set. Finish must run before Streams, since it ends the open frames
// and closes the last GOPs. StreamsByNumber then indexes the resulting figures by stream number.
bool IsRealVideo(std::string_view mimeType) {
    // Without a NUL, find gives npos and substr keeps the whole string.
    return realmedia::MediaMimeType(mimeType.substr(0, mimeType.find('\0'))) ==
           "VIDEO/X-PN-REALVIDEO";
}

bool IsRealVideoStream(const realmedia::MdprHeader& mdpr) {
    return IsRealVideo(mdpr.mimeType);
}

FileFrames::FileFrames(const std::vector<realmedia::MdprHeader>& streams, bool keep)
    : FileFrames(streams, LaneTables(streams), keep) {}

FileFrames::FileFrames(const std::vector<realmedia::MdprHeader>& streams,
                       const realmedia::MultiRateTables& tables, bool keep)
    : m_keep(keep) {
    LaneTable table = LanesOf(streams, tables, &IsRealVideoStream);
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
        // One empty slot per codec: LaneOf checks the lane against codecs.size() and then indexes
        // lanes, so the two must stay the same length.
        video.lanes.resize(lanes.blocks.size());
        m_videoOf.Add(lanes.number) =
            realmedia::CheckedNarrow<std::uint32_t>(m_videos.size(), "video stream count");
        m_videos.push_back(std::move(video));
        if (!m_videos.back().lanes.empty()) {
            MakeLane(m_videos.back(), 0); // the stream's own figures are its first lane's
        }
    }
}

FileFrames::Lane* FileFrames::MakeLane(Video& video, std::size_t lane) {
    std::optional<std::int32_t> substream;
    if (video.multiRate) {
        substream = static_cast<std::int32_t>(lane);
    }
    const VideoCodec codec = video.codecs[lane];
    // LaneOf comes here only while the slot is null; a second call for the same lane would destroy
    // its open frame and its figures.
    video.lanes[lane] = std::make_unique<Lane>(
        Lane{FrameAssembler(codec), FrameStats(video.stream, substream, codec, m_keep)});
    return video.lanes[lane].get();
}

FileFrames::~FileFrames() = default;

void FileFrames::Ended(Lane& lane, const Frame& frame) {
    // The stats take the frame first, and a GOP it closes is reported before the frame itself.
    const Gop* closed = lane.stats.Add(frame);
    if (m_observer != nullptr) {
        if (closed != nullptr) {
            m_observer->GopEnded(lane.stats.Figures(), *closed);
        }
        m_observer->FrameEnded(lane.stats.Figures(), frame);
    }
}

void FileFrames::Add(Lane& lane, const realmedia::PacketHead& head, const std::uint8_t* payload,
                     std::size_t size, bool cut) {
    lane.assembler.Add(head, payload, size, cut, [&](const Frame& frame) { Ended(lane, frame); });
}

void FileFrames::Finish() {
    for (Video& video : m_videos) {
        for (const auto& lane : video.lanes) {
            if (!lane) {
                continue;
            }
            // The frame still open has to reach the stats before they close the last GOP.
            lane->assembler.Finish([&](const Frame& frame) { Ended(*lane, frame); });
            const Gop* last = lane->stats.Finish();
            if (last != nullptr && m_observer != nullptr) {
                m_observer->GopEnded(lane->stats.Figures(), *last);
            }
        }
    }
}

std::vector<StreamFrames> FileFrames::Streams() {
    std::vector<StreamFrames> streams;
    for (Video& video : m_videos) {
        for (const auto& lane : video.lanes) {
            if (lane) {
                streams.push_back(lane->stats.TakeFigures());
            }
        }
    }
    return streams;
}

namespace {

// Figures against a stream number, both ways round, for the binary search.
struct ByNumber {
    bool operator()(const StreamFrames* a, std::int16_t b) const { return a->stream < b; }
    bool operator()(std::int16_t a, const StreamFrames* b) const { return a < b->stream; }
};

} // namespace

StreamsByNumber::StreamsByNumber(const std::vector<StreamFrames>& streams) {
    m_sorted.reserve(streams.size());
    for (const StreamFrames& stream : streams) {
        // Only pointers are kept, so the caller's vector must outlive this object and not
        // reallocate.
        m_sorted.push_back(&stream);
    }
    std::stable_sort(
        m_sorted.begin(), m_sorted.end(),
        [](const StreamFrames* a, const StreamFrames* b) { return a->stream < b->stream; });
}

std::span<const StreamFrames* const> StreamsByNumber::Of(std::int16_t stream) const {
    // Relies on the constructor's sort by the same key. With figures for streams 0, 0 and 1,
    // asking for 0 gives the first two and asking for 2 gives an empty span.
    const auto [first, last] =
        std::equal_range(m_sorted.begin(), m_sorted.end(), stream, ByNumber{});
    return {first, last};
}

} // namespace frames
