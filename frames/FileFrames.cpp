// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FileFrames.h"

#include "realmedia/StreamLayouts.h"

namespace frames {

// Builds a lane for each RealVideo stream or substream from the MDPR headers, then turns the
// packets of each lane into frames and GOP figures. A packet goes through its lane's assembler,
// which hands every frame that ends to Ended, and from there to the lane's stats and the observer.
// Finish has to come after the last packet and before Streams, which takes the figures out of the
// lanes.
bool IsRealVideo(std::string_view mimeType) {
    // The type ends at its first NUL; without one, find gives npos and substr keeps the whole
    // text.
    return realmedia::MediaMimeType(mimeType.substr(0, mimeType.find('\0'))) ==
           "VIDEO/X-PN-REALVIDEO";
}

FileFrames::FileFrames(const std::vector<realmedia::MdprHeader>& streams, bool keep) {
    for (const realmedia::MdprHeader& mdpr : streams) {
        if (!IsRealVideo(mdpr.mimeType)) {
            continue;
        }
        bool seen = false;
        for (const Video& video : m_videos) {
            seen = seen || video.stream == mdpr.streamNumber;
        }
        if (seen) {
            continue; // the first MDPR chunk of a stream number describes it
        }
        Video video;
        video.stream = mdpr.streamNumber;
        const auto add = [&](std::string_view block, std::optional<std::int32_t> substream) {
            const VideoCodec codec = CodecOf(realmedia::VideoCodec(block));
            video.lanes.push_back(std::make_unique<Lane>(Lane{
                FrameAssembler(codec), FrameStats(mdpr.streamNumber, substream, codec, keep)}));
            // Pushed together with the lane, so that LaneCodec finds the codec at the lane's index
            // without touching the Lane.
            video.codecs.push_back(codec);
        };
        if (const auto multi = realmedia::DecodeMultiRate(mdpr.typeSpecificData)) {
            video.multiRate = true;
            video.ruleSubstreams = multi->ruleSubstreams;
            for (std::size_t i = 0; i < multi->blocks.size(); ++i) {
                // Block i has to become lane i: the substream number a packet gets from
                // ruleSubstreams indexes lanes directly.
                add(multi->blocks[i], static_cast<std::int32_t>(i));
            }
        } else {
            add(mdpr.typeSpecificData, std::nullopt);
        }
        m_videos.push_back(std::move(video));
    }
}

FileFrames::~FileFrames() = default;

void FileFrames::Ended(Lane& lane, const Frame& frame) {
    const Gop* closed = lane.stats.Add(frame);
    if (m_observer != nullptr) {
        // A GOP closed by this frame is reported before the frame itself.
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
            // Must precede the stats' Finish: a frame still open reaches the stats through Ended,
            // before the last GOP is closed.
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
            streams.push_back(lane->stats.TakeFigures());
        }
    }
    return streams;
}

} // namespace frames
