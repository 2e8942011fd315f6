// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/StreamMeasure.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Chunks.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>

namespace measure {

PacketRange PacketRangeOf(const std::string& path, const realmedia::ScanParams& params) {
    realmedia::FileReader file(path, 64);
    PacketRange range;
    range.end = file.Size();
    range.begin = range.end; // empty, unless a whole DATA head is where the packets begin
    // The first packet follows the DATA chunk's head directly.
    const std::int64_t first = static_cast<std::int64_t>(params.firstPacketPos) - 1;
    if (first < static_cast<std::int64_t>(realmedia::kDataHeadBytes)) {
        return range;
    }
    realmedia::ByteCursor in(file, static_cast<std::uint64_t>(first) - realmedia::kDataHeadBytes);
    const realmedia::DataHead data = realmedia::ReadDataHead(in);
    if (!in.Short() && data.chunk.id == realmedia::kDataId) {
        range.begin = static_cast<std::uint64_t>(first);
    }
    return range;
}

StreamMeasurer::StreamMeasurer(std::int32_t windowMs, PacketRange range)
    : m_windowMs(windowMs), m_range(range) {}

void StreamMeasurer::AddFirst(const realmedia::PacketHead& head, std::uint64_t payload) {
    State& state = m_states.Add(head.stream);
    state.figures.number = head.stream;
    state.figures.firstMs = head.timestamp;
    state.figures.lastMs = head.timestamp;
    state.figures.packets = 1;
    state.figures.bytes = head.length;
    state.figures.payloadBytes = payload;
    if (m_windowMs > 0) {
        state.windows.emplace(m_windowMs);
        state.windows->Add(head.timestamp, payload);
    }
    if ((head.flags & realmedia::kKeyframeFlag) != 0) {
        Keyframe(state, head.timestamp);
    }
}

void StreamMeasurer::Keyframe(State& state, std::int32_t timestamp) {
    StreamFigures& figures = state.figures;
    const bool sameFrame = figures.keyframes > 0 && timestamp == state.lastKeyframeMs;
    ++figures.keyframes;
    if (sameFrame) {
        return; // a keyframe split over several packets: one picture, no interval
    }
    const std::int64_t interval = static_cast<std::int64_t>(timestamp) - state.lastKeyframeMs;
    if (figures.keyframes > 1 && interval > 0) {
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
}

std::vector<StreamFigures> StreamMeasurer::Streams() const {
    std::vector<StreamFigures> streams;
    streams.reserve(m_states.Size());
    for (const State& state : m_states.States()) {
        StreamFigures figures = state.figures;
        const std::int64_t span = static_cast<std::int64_t>(figures.lastMs) - figures.firstMs;
        if (span > 0) {
            // There is a step when the last timestamp differs from the first.
            const double meanStep = static_cast<double>(span) / static_cast<double>(state.steps);
            figures.bitrate = static_cast<double>(figures.payloadBytes) * 8 * 1000 /
                              (static_cast<double>(span) + meanStep);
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
