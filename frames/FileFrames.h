// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/FrameAssembler.h"
#include "frames/FrameStats.h"
#include "measure/StreamMeasure.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace frames {

// Told of every frame and GOP as it ends, for output that streams them.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void FrameEnded(const StreamFrames& /*stream*/, const Frame& /*frame*/) {}
    virtual void GopEnded(const StreamFrames& /*stream*/, const Gop& /*gop*/) {}
};

// Whether a MIME type is RealVideo's, single-rate or multi-rate.
bool IsRealVideo(std::string_view mimeType);

// The frames of every RealVideo stream of a file: each stream, and each substream of a
// multi-rate stream, has its own assembler. Fed the packets in file order, in the one walk.
class FileFrames {
public:
    // The streams as the file's MDPR chunks describe them; only RealVideo streams have frames.
    explicit FileFrames(const std::vector<realmedia::MdprHeader>& streams, bool keep = false);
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

    // The lane a packet's frames go to; none for a stream without frames or a substream the
    // multi-rate table does not describe. Inline: asked for every packet of the walk.
    Lane* LaneOf(const realmedia::PacketHead& head) const {
        std::size_t lane = 0;
        const Video* const video = VideoOf(head, lane);
        return video != nullptr && lane < video->lanes.size() ? video->lanes[lane].get() : nullptr;
    }

    // The codec of the lane a packet's frames go to (LaneOf); false for none. It reads only what
    // the walk never changes, for the threads that read payloads apart from the assembling.
    bool LaneCodec(const realmedia::PacketHead& head, VideoCodec& codec) const {
        std::size_t lane = 0;
        const Video* const video = VideoOf(head, lane);
        if (video == nullptr || lane >= video->codecs.size()) {
            return false;
        }
        codec = video->codecs[lane];
        return true;
    }

    // One packet of its lane (LaneOf): its head and the payload after the head, as many bytes
    // as the file holds (cut: fewer than the head says).
    void Add(Lane& lane, const realmedia::PacketHead& head, const std::uint8_t* payload,
             std::size_t size, bool cut = false);
    // One part of a packet of its lane, read apart (ReadParts): Add is Take for each part of the
    // payload in turn.
    void Take(Lane& lane, const realmedia::PacketHead& head, const Part& part) {
        lane.assembler.Take(head, part, [&](const Frame& frame) { Ended(lane, frame); });
    }

    // Ends every stream: open frames end incomplete, the last GOPs close. Call once.
    void Finish();

    // After Finish: by stream number in MDPR order, substreams in table order.
    std::vector<StreamFrames> Streams();

private:
    struct Video {
        std::int16_t stream = 0;
        std::vector<std::uint16_t> ruleSubstreams; // multi-rate: the substream of each rule
        std::vector<std::unique_ptr<Lane>> lanes;
        std::vector<VideoCodec> codecs; // each lane's
        bool multiRate = false;
    };
    // The video stream a packet belongs to, and the lane in it that its frames go to; nullptr
    // for a stream without frames.
    const Video* VideoOf(const realmedia::PacketHead& head, std::size_t& lane) const {
        for (const Video& video : m_videos) {
            if (video.stream == head.stream) {
                lane = video.multiRate ? measure::SubstreamOf(head, video.ruleSubstreams) : 0;
                return &video;
            }
        }
        return nullptr;
    }
    // A frame of the lane has ended: into its stats, and to the observer.
    void Ended(Lane& lane, const Frame& frame);

    std::vector<Video> m_videos;
    FrameObserver* m_observer = nullptr;
};

} // namespace frames
