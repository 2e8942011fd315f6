// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/FrameStats.h"

#include <algorithm>
#include <cmath>

namespace frames {

namespace {

// The first value must set both ends: a Spread starts at zero, so min would otherwise stay 0 for
// positive values. The average is left to the caller.
void Widen(Spread& spread, double value, bool first) {
    if (first) {
        spread.min = value;
        spread.max = value;
        return;
    }
    spread.min = std::min(spread.min, value);
    spread.max = std::max(spread.max, value);
}

} // namespace

FrameStats::FrameStats(std::int16_t stream, std::optional<std::int32_t> substream, VideoCodec codec,
                       bool keep)
    : m_keep(keep) {
    m_figures.stream = stream;
    m_figures.substream = substream;
    m_figures.codec = codec;
}

// ms is whole but for the last GOP, which ends one mean frame step after its last frame: its
// record shows the whole ms, its bitrate is of the span itself.
void FrameStats::CloseGop(double ms) {
    // A keyframe whose timestamp steps back gives a negative length, which is held at 0 and so
    // gets no bitrate.
    m_gop.ms = std::max<std::int64_t>(std::llround(ms), 0);
    m_gop.bitrate.reset();
    if (m_gop.ms > 0) {
        // Bytes times 8 bits times 1000 ms per second: 50,000 bytes over 2,000 ms give 200,000
        // bits per second.
        m_gop.bitrate = static_cast<double>(m_gop.bytes) * 8000 / ms;
    }
    if (!m_figures.gops) {
        m_figures.gops.emplace();
    }
    GopFigures& gops = *m_figures.gops;
    const bool first = gops.count == 0;
    ++gops.count;
    Widen(gops.frames, static_cast<double>(m_gop.frames), first);
    Widen(gops.ms, static_cast<double>(m_gop.ms), first);
    Widen(gops.bytes, static_cast<double>(m_gop.bytes), first);
    m_gopFrameSum += static_cast<double>(m_gop.frames);
    m_gopMsSum += static_cast<double>(m_gop.ms);
    m_gopByteSum += static_cast<double>(m_gop.bytes);
    const auto count = static_cast<double>(gops.count);
    gops.frames.avg = m_gopFrameSum / count;
    gops.ms.avg = m_gopMsSum / count;
    gops.bytes.avg = m_gopByteSum / count;
    if (m_gop.bitrate) {
        if (!gops.bitrate) {
            // The first GOP with a bitrate may not be the first GOP, so the spread is seeded here
            // rather than through the first flag.
            gops.bitrate = Spread{*m_gop.bitrate, 0, *m_gop.bitrate};
        }
        Widen(*gops.bitrate, *m_gop.bitrate, false);
        m_gopBitrateSum += *m_gop.bitrate;
        ++m_gopBitrates;
        gops.bitrate->avg = m_gopBitrateSum / static_cast<double>(m_gopBitrates);
    }
    // Strictly longer, so the earliest of equal GOPs stays; the start value of -1 lets even a GOP
    // of 0 ms set the start time.
    if (static_cast<double>(m_gop.ms) > m_longestMs) {
        m_longestMs = static_cast<double>(m_gop.ms);
        gops.longestStartMs = m_gop.startMs;
    }
    if (m_keep) {
        m_figures.gopList.push_back(m_gop);
    }
    m_inGop = false;
}

// Add calls this before it counts the frame into m_gop, so the keyframe's bytes go to the GOP it
// begins, not the one it closes.
const Gop* FrameStats::Keyframe(const Frame& frame) {
    StreamFrames& f = m_figures;
    // Widened to 64 bits first, since the difference of two 32-bit timestamps can overflow 32
    // bits.
    const std::int64_t interval = static_cast<std::int64_t>(frame.timestampMs) - m_lastKeyframeMs;
    if (f.keyframes > 0 && interval > 0) {
        m_intervalSum += interval;
        ++m_intervalCount;
        if (!f.keyframeIntervals) {
            f.keyframeIntervals = KeyframeSpacing{interval, 0, interval};
        }
        f.keyframeIntervals->min = std::min(f.keyframeIntervals->min, interval);
        f.keyframeIntervals->max = std::max(f.keyframeIntervals->max, interval);
        f.keyframeIntervals->avg =
            static_cast<double>(m_intervalSum) / static_cast<double>(m_intervalCount);
    }
    ++f.keyframes;
    m_lastKeyframeMs = frame.timestampMs;
    const Gop* closed = nullptr;
    if (m_inGop) {
        CloseGop(static_cast<double>(static_cast<std::int64_t>(frame.timestampMs) - m_gop.startMs));
        // The caller reads the closed GOP before the next frame: keep a copy to hand out.
        m_closed = m_gop;
        closed = &m_closed;
    }
    m_gop = Gop{};
    // CloseGop has already raised the count, so the second GOP reads 1 here.
    m_gop.number = f.gops ? f.gops->count : 0;
    m_gop.firstFrame = frame.number;
    m_gop.startMs = frame.timestampMs;
    m_inGop = true;
    return closed;
}

const Gop* FrameStats::Finish() {
    StreamFrames& f = m_figures;
    const std::int64_t span = static_cast<std::int64_t>(f.lastMs) - f.firstMs;
    double step = 0;
    if (f.count > 1 && span > 0) {
        f.fps = static_cast<double>(f.count - 1) * 1000 / static_cast<double>(span);
        // 101 frames over 4,000 ms give 25 fps and a step of 40 ms; without a time span the step
        // stays 0.
        step = static_cast<double>(span) / static_cast<double>(f.count - 1);
    }
    if (!m_inGop) {
        return nullptr;
    }
    // Counted from the frame added last, which need not have the largest timestamp.
    const double end = static_cast<double>(m_lastFrameMs) + step;
    CloseGop(end - static_cast<double>(m_gop.startMs));
    m_closed = m_gop;
    return &m_closed;
}

} // namespace frames
