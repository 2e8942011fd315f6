// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/StreamMeasure.h"

#include "realmedia/FileReader.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>

namespace measure {

StreamMeasurer::StreamMeasurer(std::int32_t windowMs) : m_windowMs(windowMs) {}

void StreamMeasurer::KeepKeyframeTimes(std::int16_t stream) {
    m_keptStream = stream;
    m_keyframeTimes.clear();
}

void StreamMeasurer::AddFirst(const realmedia::PacketHead& head) {
    State& state = m_states.Add(head.stream);
    state.figures.number = head.stream;
    state.figures.firstMs = head.timestamp;
    state.figures.lastMs = head.timestamp;
    state.figures.packets = 1;
    state.figures.bytes = head.length;
    if (m_windowMs > 0) {
        state.windows.emplace(m_windowMs);
        state.windows->Add(head.timestamp, head.length);
    }
    if ((head.flags & realmedia::kKeyframeFlag) != 0) {
        Keyframe(state, head.stream, head.timestamp);
    }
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
    streams.reserve(m_states.Size());
    for (const State& state : m_states.States()) {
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
