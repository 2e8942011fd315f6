// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/FrameAssembler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace frames {

struct Spread {
    double min = 0;
    double avg = 0;
    double max = 0;

    bool operator==(const Spread&) const = default;
};

// A group of pictures: from a keyframe frame to the next one. The last lasts until the stream's
// last frame plus one mean frame step.
struct Gop {
    std::int64_t number = 0; // 0-based
    std::int64_t firstFrame = 0;
    std::int32_t startMs = 0;
    std::int64_t frames = 0;
    std::int64_t ms = 0;           // to the next keyframe's timestamp; 0 where that steps back
    std::uint64_t bytes = 0;       // the frames' bytes
    std::optional<double> bitrate; // bytes x 8000 / ms; none for a GOP of no time

    bool operator==(const Gop&) const = default;
};

struct GopFigures {
    std::int64_t count = 0;
    Spread frames;
    Spread ms;
    Spread bytes;
    std::optional<Spread> bitrate;   // over the GOPs that have one
    std::int32_t longestStartMs = 0; // the first of the longest in ms

    bool operator==(const GopFigures&) const = default;
};

struct KeyframeSpacing {
    std::int64_t min = 0; // ms
    double avg = 0;
    std::int64_t max = 0;

    bool operator==(const KeyframeSpacing&) const = default;
};

// The frames of one video stream, or one substream of a multi-rate stream.
struct StreamFrames {
    std::int16_t stream = 0;
    std::optional<std::int32_t> substream; // its place in the stream's multi-rate table
    VideoCodec codec = VideoCodec::Other;
    std::int64_t count = 0;
    std::int64_t i = 0;
    std::int64_t p = 0;
    std::int64_t b = 0;
    std::int64_t unknown = 0;
    std::int64_t incomplete = 0;
    std::int64_t keyframes = 0; // frames with the keyframe flag
    std::uint64_t bytes = 0;
    std::int32_t firstMs = 0; // the smallest and largest frame timestamps
    std::int32_t lastMs = 0;
    // (count - 1) x 1000 / (lastMs - firstMs); none without two frames apart in time.
    std::optional<double> fps;
    // From one keyframe frame to the next one later in time; one that steps back makes none,
    // and the next is measured from it.
    std::optional<KeyframeSpacing> keyframeIntervals;
    std::optional<GopFigures> gops; // none before the first keyframe frame
    // Every frame and GOP, when the caller asks to keep them (FileFrames::KeepFrames).
    std::vector<Frame> frames;
    std::vector<Gop> gopList;

    bool operator==(const StreamFrames&) const = default;
};

// Takes the frames of one stream as they end and sums them up; frames before the first keyframe
// belong to no GOP. Its memory does not grow with the stream unless asked to keep the frames.
class FrameStats {
public:
    FrameStats(std::int16_t stream, std::optional<std::int32_t> substream, VideoCodec codec,
               bool keep);
    // Returns the GOP the frame closed (it begins the next), if any. Inline: it runs for every
    // frame.
    const Gop* Add(const Frame& frame);
    // The last GOP, closed at the end of the stream, if there is one. Call once.
    const Gop* Finish();
    const StreamFrames& Figures() const { return m_figures; }
    StreamFrames TakeFigures() { return std::move(m_figures); }

private:
    // A keyframe frame: its interval, and the GOP it closes and begins.
    const Gop* Keyframe(const Frame& frame);
    void CloseGop(double ms);

    StreamFrames m_figures;
    bool m_keep;
    std::int32_t m_lastFrameMs = 0;
    std::int32_t m_lastKeyframeMs = 0;
    std::int64_t m_intervalSum = 0;
    std::int64_t m_intervalCount = 0;
    bool m_inGop = false;
    Gop m_gop;    // the open GOP
    Gop m_closed; // the one just closed, as Add and Finish hand it out
    double m_gopBitrateSum = 0;
    std::int64_t m_gopBitrates = 0;
    double m_gopFrameSum = 0;
    double m_gopMsSum = 0;
    double m_gopByteSum = 0;
    double m_longestMs = -1;
};

inline const Gop* FrameStats::Add(const Frame& frame) {
    StreamFrames& f = m_figures;
    if (f.count == 0) {
        f.firstMs = frame.timestampMs;
        f.lastMs = frame.timestampMs;
    } else {
        f.firstMs = std::min(f.firstMs, frame.timestampMs);
        f.lastMs = std::max(f.lastMs, frame.timestampMs);
    }
    ++f.count;
    f.bytes += frame.bytes;
    switch (frame.type) {
    case PictureType::I:
        ++f.i;
        break;
    case PictureType::P:
        ++f.p;
        break;
    case PictureType::B:
        ++f.b;
        break;
    case PictureType::Unknown:
        ++f.unknown;
        break;
    }
    if (!frame.complete) {
        ++f.incomplete;
    }
    if (m_keep) {
        f.frames.push_back(frame);
    }
    m_lastFrameMs = frame.timestampMs;
    const Gop* closed = frame.keyframe ? Keyframe(frame) : nullptr;
    if (m_inGop) {
        ++m_gop.frames;
        m_gop.bytes += frame.bytes;
    }
    return closed;
}

} // namespace frames
