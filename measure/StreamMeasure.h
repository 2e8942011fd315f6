// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measure/StreamTable.h"
#include "measure/WindowAccumulator.h"
#include "realmedia/PacketHead.h"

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

    bool operator==(const KeyframeIntervals&) const = default;
};

// The packets of one substream of a multi-rate stream.
struct SubstreamFigures {
    std::int32_t index = 0; // the substream's place in the stream's MLTI table
    std::int64_t packets = 0;
    std::uint64_t bytes = 0;
    std::uint64_t payloadBytes = 0;
    std::int32_t firstMs = 0;
    std::int32_t lastMs = 0;
    std::optional<double> bitrate; // as StreamFigures::bitrate, over the substream's packets

    bool operator==(const SubstreamFigures&) const = default;
};

struct StreamFigures {
    std::int16_t number = 0;
    std::int64_t packets = 0;
    std::uint64_t bytes = 0;        // the heads' length fields: packets with their heads
    std::uint64_t payloadBytes = 0; // the packets without their heads
    std::int32_t firstMs = 0;       // timestamp of the stream's first packet, in walk order
    std::int32_t lastMs = 0;        // and of its last
    // payloadBytes x 8 x 1000 / (lastMs - firstMs + the mean step between the timestamps), so
    // that the span covers the last packet's own time as it covers the others'. A step is a
    // packet whose timestamp differs from the one before it in the stream. None when lastMs is
    // not after firstMs.
    std::optional<double> bitrate;
    // The highest payload bits per second of a whole window: windows of windowMs counted by
    // timestamp as WindowAccumulator counts them, the one still open when the packets end not
    // being whole. None without a whole window.
    std::optional<double> peakBitrate;
    std::int64_t keyframes = 0; // packets with the keyframe flag
    // From one keyframe to the next one later in time: the packets of one keyframe split over
    // several share its timestamp and make no interval, and a keyframe whose timestamp steps
    // back makes none either (the next one is measured from it). None without such an interval.
    std::optional<KeyframeIntervals> keyframeIntervals;
    // For a multi-rate stream (StreamMeasurer::SetSubstreams): each substream that has packets,
    // in table order.
    std::vector<SubstreamFigures> substreams;

    bool operator==(const StreamFigures&) const = default;
};

// How many substreams of a multi-rate stream are measured, however many its MLTI table lists.
inline constexpr std::size_t kMeasuredSubstreams = 64;
// How many substreams of a file's multi-rate streams are measured in all, in the order their
// tables are set (the MDPR order): 256 streams of kMeasuredSubstreams. A file of 32,767 tables
// would otherwise hold two million of them.
inline constexpr std::size_t kMostMeasuredSubstreams = 16384;

// The substream of a multi-rate stream a packet belongs to, as libavformat's demuxer assigns
// it: half the packet group byte minus one, at least 0; for a version 1 head, the substream of
// its ASM rule (0 for a rule beyond the table).
inline std::size_t SubstreamOf(const realmedia::PacketHead& head,
                               const std::vector<std::uint16_t>& ruleSubstreams) {
    if (head.objectVersion == 1) {
        return head.group < ruleSubstreams.size() ? ruleSubstreams[head.group] : 0;
    }
    return head.group >= 4 ? static_cast<std::size_t>((head.group >> 1) - 1) : 0;
}

// Takes the packet heads one by one, in the order the walk meets them. Its memory grows with the
// number of stream numbers seen, never with the number of packets.
class StreamMeasurer {
public:
    // windowMs 0 or less: no peak bitrate is measured. Every head given counts: the file's walk
    // (FileMeasure.h) gives only whole, sound packets.
    explicit StreamMeasurer(std::int32_t windowMs);

    // Measures the substreams of a multi-rate stream too: its MLTI table's substream of each
    // rule and its number of substreams, of which the first kMeasuredSubstreams are measured,
    // as long as the file's tables so far leave some of kMostMeasuredSubstreams. A packet of a
    // substream past them is counted for the stream only. Before the first packet.
    void SetSubstreams(std::int16_t stream, std::vector<std::uint16_t> ruleSubstreams,
                       std::size_t count);

    // Inline, even into a large walk loop: it runs for every packet of the walk.
    [[gnu::always_inline]] void Add(const realmedia::PacketHead& head) {
        const std::uint64_t payload = PayloadOf(head);
        State* found = m_states.Find(head.stream);
        if (found == nullptr) {
            AddFirst(head, payload);
            return;
        }
        State& state = *found;
        StreamFigures& figures = state.figures;
        ++figures.packets;
        figures.bytes += head.length;
        figures.payloadBytes += payload;
        if (head.timestamp != figures.lastMs) {
            ++state.steps;
            figures.lastMs = head.timestamp;
        }
        if (state.windows) {
            if (const Window* closed = state.windows->Add(head.timestamp, payload)) {
                Closed(state, *closed);
            }
        }
        if ((head.flags & realmedia::kKeyframeFlag) != 0) {
            Keyframe(state, head.timestamp);
        }
        if (state.multiRate != nullptr) {
            Substream(state, head, payload);
        }
    }

    // Ordered by stream number.
    std::vector<StreamFigures> Streams() const;

private:
    struct MultiRate {
        std::int16_t stream = 0;
        std::vector<std::uint16_t> ruleSubstreams;
        std::size_t count = 0;
    };
    struct SubstreamState {
        SubstreamFigures figures;
        std::int64_t steps = 0;
    };
    struct State {
        StreamFigures figures;
        const MultiRate* multiRate = nullptr;
        std::vector<SubstreamState> substreams;   // one per substream of multiRate
        std::optional<WindowAccumulator> windows; // none without a window length
        std::int64_t steps = 0; // packets whose timestamp differs from the one before
        std::uint64_t peakWindowBytes = 0;
        bool wholeWindow = false;
        std::int32_t lastKeyframeMs = 0;
        std::int64_t intervalSum = 0;
        std::int64_t intervalCount = 0;
    };

    std::int32_t m_windowMs;
    static std::uint64_t PayloadOf(const realmedia::PacketHead& head) {
        const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
        return head.length > headBytes ? head.length - headBytes : 0;
    }
    void AddFirst(const realmedia::PacketHead& head, std::uint64_t payload);
    static void Closed(State& state, const Window& window) {
        state.peakWindowBytes = std::max(state.peakWindowBytes, window.bytes);
        state.wholeWindow = true;
    }
    void Keyframe(State& state, std::int32_t timestamp);
    static void Substream(State& state, const realmedia::PacketHead& head, std::uint64_t payload);

    std::vector<MultiRate> m_multiRate; // a vector's element never moves once all are set
    // By stream number: 1 + the place in m_multiRate of the stream's table, the last set for it.
    StreamTable<std::uint32_t> m_multiRateOf;
    std::size_t m_substreamsSet = 0; // of kMostMeasuredSubstreams

    // In the order the streams were first seen.
    StreamTable<State> m_states;
};

} // namespace measure
