// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/FrameAssembler.h"
#include "frames/FrameStats.h"
#include "frames/LaneTable.h"
#include "measure/StreamMeasure.h"
#include "measure/StreamTable.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace frames {

// Told of every frame and GOP as it ends, for output that streams them.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void FrameEnded(const StreamFrames& /*stream*/, const Frame& /*frame*/) {}
    virtual void GopEnded(const StreamFrames& /*stream*/, const Gop& /*gop*/) {}
};

// Whether a MIME type is RealVideo's, single-rate or multi-rate; and a chunk's.
bool IsRealVideo(std::string_view mimeType);
bool IsRealVideoStream(const realmedia::MdprHeader& mdpr);

// The frames of every RealVideo stream of a file: each stream, and each substream of a
// multi-rate stream, has its own assembler, its lane. Fed the packets in file order, in the one
// walk. Its memory is bounded whatever the file's tables say: the lanes are those of LanesOf
// (LaneTable.h), the frames of the others are not assembled (LanesLeftOut). A single-rate
// stream's lane and a multi-rate stream's first are made at once, the others when the first
// packet of theirs comes.
class FileFrames {
public:
    static constexpr std::size_t kMostLanes = frames::kMostLanes;

    // The streams as the file's MDPR chunks describe them; only RealVideo streams have frames.
    explicit FileFrames(const std::vector<realmedia::MdprHeader>& streams, bool keep = false);
    // The same, with the chunks' multi-rate tables decoded already (LaneTables).
    FileFrames(const std::vector<realmedia::MdprHeader>& streams,
               const realmedia::MultiRateTables& tables, bool keep = false);
    ~FileFrames();
    FileFrames(const FileFrames&) = delete;
    FileFrames& operator=(const FileFrames&) = delete;

    void SetObserver(FrameObserver* observer) { m_observer = observer; }

    // The assembler of a stream, or of one substream of a multi-rate stream, and the stats of
    // its frames.
    struct Lane {
        FrameAssembler assembler;
        FrameStats stats;
    };

    // The lane a packet's frames go to, made when it is the first packet of its substream;
    // none for a stream without frames, a substream the multi-rate table does not describe or
    // one left out. Inline: asked for every packet of the walk, on the walk's thread.
    Lane* LaneOf(const realmedia::PacketHead& head) {
        std::size_t lane = 0;
        Video* const video = VideoOf(head, lane);
        if (video == nullptr || lane >= video->codecs.size()) {
            return nullptr;
        }
        Lane* const made = video->lanes[lane].get();
        return made != nullptr ? made : MakeLane(*video, lane);
    }

    // One packet of its lane (LaneOf): its head and the payload after the head, as many bytes
    // as the file holds (cut: fewer than the head says).
    void Add(Lane& lane, const realmedia::PacketHead& head, const std::uint8_t* payload,
             std::size_t size, bool cut = false);
    // Ends every stream: open frames end incomplete, the last GOPs close. Call once.
    void Finish();

    // After Finish: by stream number in MDPR order, substreams in table order, those that have a
    // lane.
    std::vector<StreamFrames> Streams();

    // The RealVideo streams and substreams whose frames are not assembled: substreams past the
    // first kMeasuredSubstreams of their table, and what is past the kMostLanes lanes.
    std::uint64_t LanesLeftOut() const { return m_lanesLeftOut; }

private:
    struct Video {
        std::int16_t stream = 0;
        std::vector<std::uint16_t> ruleSubstreams; // multi-rate: the substream of each rule
        // For each lane of the stream: its codec, and the lane once made.
        std::vector<std::unique_ptr<Lane>> lanes;
        std::vector<VideoCodec> codecs;
        bool multiRate = false;
    };
    // The video stream a packet belongs to, and the lane in it that its frames go to; nullptr
    // for a stream without frames.
    Video* VideoOf(const realmedia::PacketHead& head, std::size_t& lane) {
        return const_cast<Video*>(std::as_const(*this).VideoOf(head, lane));
    }
    const Video* VideoOf(const realmedia::PacketHead& head, std::size_t& lane) const {
        const std::uint32_t* const slot = m_videoOf.Find(head.stream);
        if (slot == nullptr) {
            return nullptr;
        }
        const Video& video = m_videos[*slot];
        lane = video.multiRate ? measure::SubstreamOf(head, video.ruleSubstreams) : 0;
        return &video;
    }
    // The first packet of a lane not made yet. Out of line: it runs once per lane.
    Lane* MakeLane(Video& video, std::size_t lane);
    // A frame of the lane has ended: into its stats, and to the observer.
    void Ended(Lane& lane, const Frame& frame);

    std::vector<Video> m_videos;
    measure::StreamTable<std::uint32_t> m_videoOf; // by stream number: the place in m_videos
    std::uint64_t m_lanesLeftOut = 0;
    bool m_keep = false;
    FrameObserver* m_observer = nullptr;
};

// The figures of each stream number among those of a file (FileFrames::Streams), for writers
// that look them up for each stream: a binary search, not a walk over them all.
class StreamsByNumber {
public:
    explicit StreamsByNumber(const std::vector<StreamFrames>& streams);
    // Those of the stream, its substreams in their order.
    std::span<const StreamFrames* const> Of(std::int16_t stream) const;

private:
    std::vector<const StreamFrames*> m_sorted; // by stream number, stably
};

} // namespace frames
