// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/StreamMeasure.h"

#include "realmedia/FileReader.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>

namespace measure {

StreamMeasurer::StreamMeasurer(std::int32_t windowMs)
    : m_windowMs(windowMs), m_slotOf(std::size_t{1} << 16, 0) {}

void StreamMeasurer::KeepKeyframeTimes(std::int16_t stream) {
    m_keptStream = stream;
    m_keyframeTimes.clear();
}

void StreamMeasurer::AddFirst(const realmedia::PacketHead& head) {
    m_states.emplace_back();
    m_slotOf[static_cast<std::uint16_t>(head.stream)] = static_cast<std::uint32_t>(m_states.size());
    State& state = m_states.back();
    state.figures.number = head.stream;
    state.figures.firstMs = head.timestamp;
    state.figures.lastMs = head.timestamp;
    state.figures.packets = 1;
    state.figures.bytes = head.length;
    StartWindow(state, head.timestamp);
    state.windowBytes = head.length;
    if ((head.flags & realmedia::kKeyframeFlag) != 0) {
        Keyframe(state, head.stream, head.timestamp);
    }
}

void StreamMeasurer::StartWindow(State& state, std::int32_t timestamp) const {
    state.windowBytes = 0;
    if (m_windowMs <= 0) {
        // No windows: one that never closes.
        state.windowStart = std::numeric_limits<std::int64_t>::min();
        state.windowEnd = std::numeric_limits<std::int64_t>::max();
        return;
    }
    // Floor division, so that a negative timestamp falls in a window before 0.
    std::int64_t window = timestamp / m_windowMs;
    if (timestamp % m_windowMs < 0) {
        --window;
    }
    state.windowStart = window * m_windowMs;
    state.windowEnd = state.windowStart + m_windowMs;
}

void StreamMeasurer::NextWindow(State& state, std::int32_t timestamp) const {
    state.peakWindowBytes = std::max(state.peakWindowBytes, state.windowBytes);
    state.wholeWindow = true;
    StartWindow(state, timestamp);
}

void StreamMeasurer::Keyframe(State& state, std::int16_t stream, std::int32_t timestamp) {
    StreamFigures& figures = state.figures;
    const bool sameFrame = figures.keyframes > 0 && timestamp == state.lastKeyframeMs;
    ++figures.keyframes;
    if (sameFrame) {
        return; // a keyframe split over several packets: one picture, no interval
    }
    if (figures.keyframes > 1) {
        const std::int64_t interval = static_cast<std::int64_t>(timestamp) - state.lastKeyframeMs;
        state.intervalSum += interval;
        ++state.intervalCount;
        if (!figures.keyframeIntervals) {
            figures.keyframeIntervals = KeyframeIntervals{interval, 0, interval};
        } else {
            figures.keyframeIntervals->min = std::min(figures.keyframeIntervals->min, interval);
            figures.keyframeIntervals->max = std::max(figures.keyframeIntervals->max, interval);
        }
    }
    state.lastKeyframeMs = timestamp;
    if (m_keptStream == stream) {
        m_keyframeTimes.push_back(timestamp);
    }
}

std::vector<StreamFigures> StreamMeasurer::Streams() const {
    std::vector<StreamFigures> streams;
    streams.reserve(m_states.size());
    for (const State& state : m_states) {
        StreamFigures figures = state.figures;
        const std::int64_t span = static_cast<std::int64_t>(figures.lastMs) - figures.firstMs;
        if (span > 0) {
            figures.bitrate = static_cast<double>(figures.bytes) * 8 * 1000 / span;
        }
        if (state.wholeWindow) {
            figures.peakBitrate =
                static_cast<double>(state.peakWindowBytes) * 8 * 1000 / m_windowMs;
        }
        if (figures.keyframeIntervals) {
            figures.keyframeIntervals->avg =
                static_cast<double>(state.intervalSum) / static_cast<double>(state.intervalCount);
        }
        streams.push_back(figures);
    }
    std::sort(streams.begin(), streams.end(),
              [](const StreamFigures& a, const StreamFigures& b) { return a.number < b.number; });
    return streams;
}

void MeasurePackets(const std::string& path, const realmedia::ScanParams& params,
                    StreamMeasurer& measurer) {
    realmedia::FileReader file(path, realmedia::kPacketScanBuffer);
    realmedia::WalkPacketHeads(file, params.firstPacketPos, params.packetCount,
                               [&](const realmedia::PacketHead& head, std::int32_t) {
                                   measurer.Add(head);
                                   return true;
                               });
}

} // namespace measure
