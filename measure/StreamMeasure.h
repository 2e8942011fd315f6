// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/StreamTable.h"
#include "measure/WindowAccumulator.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Figures of every stream measured from its packet heads, whichever stream the analysis follows.
namespace measure {

struct KeyframeIntervals {
    std::int64_t min = 0; // ms
    double avg = 0;
    std::int64_t max = 0;
};

struct StreamFigures {
    std::int16_t number = 0;
    std::int64_t packets = 0;
    std::uint64_t bytes = 0;  // the heads' length fields: packets with their heads
    std::int32_t firstMs = 0; // timestamp of the stream's first packet, in walk order
    std::int32_t lastMs = 0;  // and of its last
    // bytes x 8 x 1000 / (lastMs - firstMs); none when that span is 0 or less.
    std::optional<double> bitrate;
    // The highest bits per second of a whole window: windows of windowMs counted by timestamp
    // as WindowAccumulator counts them, the one still open when the packets end not being
    // whole. None without a whole window.
    std::optional<double> peakBitrate;
    std::int64_t keyframes = 0; // packets with the keyframe flag
    // Between keyframes of different timestamps: the packets of one keyframe split over several
    // share its timestamp and make no interval. None without two such keyframes.
    std::optional<KeyframeIntervals> keyframeIntervals;
};

// Takes the packet heads one by one, in the order the walk meets them. Its memory grows with the
// number of stream numbers seen, never with the number of packets, unless the keyframe times
// of a stream were asked for.
class StreamMeasurer {
public:
    // windowMs 0 or less: no peak bitrate is measured.
    explicit StreamMeasurer(std::int32_t windowMs);

    // Keeps the timestamp of every keyframe of this stream, once for a keyframe split over
    // several packets (for a plot of the video stream).
    void KeepKeyframeTimes(std::int16_t stream);

    // Inline: it runs for every packet of the scan.
    void Add(const realmedia::PacketHead& head) {
        State* found = m_states.Find(head.stream);
        if (found == nullptr) {
            AddFirst(head);
            return;
        }
        State& state = *found;
        ++state.figures.packets;
        state.figures.bytes += head.length;
        state.figures.lastMs = head.timestamp;
        if (state.windows) {
            if (const Window* closed = state.windows->Add(head.timestamp, head.length)) {
                Closed(state, *closed);
            }
        }
        if ((head.flags & realmedia::kKeyframeFlag) != 0) {
            Keyframe(state, head.stream, head.timestamp);
        }
    }

    // Ordered by stream number.
    std::vector<StreamFigures> Streams() const;
    const std::vector<std::int32_t>& KeyframeTimes() const { return m_keyframeTimes; }

private:
    struct State {
        StreamFigures figures;
        std::optional<WindowAccumulator> windows; // none without a window length
        std::uint64_t peakWindowBytes = 0;
        bool wholeWindow = false;
        std::int32_t lastKeyframeMs = 0;
        std::int64_t intervalSum = 0;
        std::int64_t intervalCount = 0;
    };

    std::int32_t m_windowMs;
    std::optional<std::int16_t> m_keptStream;
    std::vector<std::int32_t> m_keyframeTimes;
    void AddFirst(const realmedia::PacketHead& head);
    static void Closed(State& state, const Window& window) {
        state.peakWindowBytes = std::max(state.peakWindowBytes, window.bytes);
        state.wholeWindow = true;
    }
    void Keyframe(State& state, std::int16_t stream, std::int32_t timestamp);

    // In the order the streams were first seen.
    StreamTable<State> m_states;
};

// The walk the analysis makes, for when it is not made (the announced video bitrate is 0):
// every packet head from params.firstPacketPos, up to params.packetCount, into measurer.
// Throws the file errors of the walk.
void MeasurePackets(const std::string& path, const realmedia::ScanParams& params,
                    StreamMeasurer& measurer);

} // namespace measure
