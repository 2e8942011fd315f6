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

void StreamMeasurer::Add(const realmedia::PacketHead& head) {
    auto [found, added] = m_streams.try_emplace(head.stream);
    State& state = found->second;
    StreamFigures& figures = state.figures;
    if (added) {
        figures.number = head.stream;
        figures.firstMs = head.timestamp;
    }
    ++figures.packets;
    figures.bytes += head.length;
    figures.lastMs = head.timestamp;

    if (m_windowMs > 0) {
        // Floor division, so that a negative timestamp falls in a window before 0.
        std::int64_t window = head.timestamp / m_windowMs;
        if (head.timestamp % m_windowMs < 0) {
            --window;
        }
        if (added || window != state.window) {
            if (!added) {
                // The window before is closed: a later packet left it.
                state.peakWindowBytes = std::max(state.peakWindowBytes, state.windowBytes);
                state.wholeWindow = true;
            }
            state.window = window;
            state.windowBytes = 0;
        }
        state.windowBytes += head.length;
    }

    if ((head.flags & realmedia::kKeyframeFlag) != 0) {
        if (figures.keyframes > 0) {
            const std::int64_t interval =
                static_cast<std::int64_t>(head.timestamp) - state.lastKeyframeMs;
            state.intervalSum += interval;
            if (!figures.keyframeIntervals) {
                figures.keyframeIntervals = KeyframeIntervals{interval, 0, interval};
            } else {
                figures.keyframeIntervals->min = std::min(figures.keyframeIntervals->min, interval);
                figures.keyframeIntervals->max = std::max(figures.keyframeIntervals->max, interval);
            }
        }
        ++figures.keyframes;
        state.lastKeyframeMs = head.timestamp;
        if (m_keptStream == head.stream) {
            m_keyframeTimes.push_back(head.timestamp);
        }
    }
}

std::vector<StreamFigures> StreamMeasurer::Streams() const {
    std::vector<StreamFigures> streams;
    streams.reserve(m_streams.size());
    for (const auto& [number, state] : m_streams) {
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
                static_cast<double>(state.intervalSum) / (figures.keyframes - 1);
        }
        streams.push_back(figures);
    }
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
