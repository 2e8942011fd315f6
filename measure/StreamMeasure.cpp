// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/StreamMeasure.h"

#include <algorithm>

namespace measure {

// Builds per-stream figures from packet heads. The multi-rate tables are set first; AddFirst then
// makes a stream's state at its first packet, and later packets update that state through the
// inline Add. Keyframe and Substream keep the sums and step counts that rates and averages need,
// and Streams does the divisions on copies, so the running state is left as it was.
StreamMeasurer::StreamMeasurer(std::int32_t windowMs) : m_windowMs(windowMs) {}

void StreamMeasurer::SetSubstreams(std::int16_t stream, std::vector<std::uint16_t> ruleSubstreams,
                                   std::size_t count) {
    // The last term is what earlier tables left of the file's total: with 16,350 taken, a table of
    // 100 gets min(100, 64, 34) = 34.
    const std::size_t measured =
        std::min({count, kMeasuredSubstreams, kMostMeasuredSubstreams - m_substreamsSet});
    m_substreamsSet += measured;
    if (measured == 0) {
        ruleSubstreams = {}; // no packet of the stream is a substream's
    }
    // Stored as place plus one, so that 0 can mean no table. A second table for the same stream
    // takes over the slot, but the first one's share of the total stays spent.
    m_multiRateOf.Add(stream) =
        realmedia::CheckedNarrow<std::uint32_t>(m_multiRate.size() + 1, "multi-rate streams");
    m_multiRate.push_back({stream, std::move(ruleSubstreams), measured});
}

void StreamMeasurer::Substream(State& state, const realmedia::PacketHead& head,
                               std::uint64_t payload) {
    const std::size_t index = SubstreamOf(head, state.multiRate->ruleSubstreams);
    // The packet is already in the stream's own figures, so nothing is lost there. A version 0
    // head with group 6 gives index 2, which is out of range when only two substreams are
    // measured.
    if (index >= state.substreams.size()) {
        return;
    }
    SubstreamState& sub = state.substreams[index];
    SubstreamFigures& figures = sub.figures;
    // The first packet sets both ends and makes no step, so steps counts only changes of timestamp
    // after it.
    if (figures.packets == 0) {
        figures.firstMs = head.timestamp;
        figures.lastMs = head.timestamp;
    } else if (head.timestamp != figures.lastMs) {
        ++sub.steps;
        figures.lastMs = head.timestamp;
    }
    ++figures.packets;
    figures.bytes += head.length;
    figures.payloadBytes += payload;
}

void StreamMeasurer::AddFirst(const realmedia::PacketHead& head, std::uint64_t payload) {
    State& state = m_states.Add(head.stream);
    if (const std::uint32_t* const slot = m_multiRateOf.Find(head.stream)) {
        const MultiRate& multi = m_multiRate[*slot - 1];
        // Points into m_multiRate, which is why no table may be set after the first packet: growth
        // of the vector would leave the pointer dangling.
        state.multiRate = &multi;
        state.substreams.resize(multi.count);
        for (std::size_t i = 0; i < multi.count; ++i) {
            state.substreams[i].figures.index =
                realmedia::CheckedNarrow<std::int32_t>(i, "substream number");
        }
    }
    state.figures.number = head.stream;
    state.figures.firstMs = head.timestamp;
    state.figures.lastMs = head.timestamp;
    state.figures.packets = 1;
    state.figures.bytes = head.length;
    state.figures.payloadBytes = payload;
    // Without a window length no window can close, so wholeWindow stays false and Streams never
    // divides by m_windowMs.
    if (m_windowMs > 0) {
        state.windows.emplace(m_windowMs);
        state.windows->Add(head.timestamp, payload);
    }
    if ((head.flags & realmedia::kKeyframeFlag) != 0) {
        Keyframe(state, head.timestamp);
    }
    if (state.multiRate != nullptr) {
        Substream(state, head, payload);
    }
}

// Timestamps 0, 0, 500, 400, 900 count five keyframes but two intervals, 500 and 500: the repeat
// returns early, and the step back to 400 only moves the point the next one is measured from.
void StreamMeasurer::Keyframe(State& state, std::int32_t timestamp) {
    StreamFigures& figures = state.figures;
    const bool sameFrame = figures.keyframes > 0 && timestamp == state.lastKeyframeMs;
    ++figures.keyframes;
    if (sameFrame) {
        return; // a keyframe split over several packets: one picture, no interval
    }
    // Widened first, as the difference of two 32-bit timestamps may not fit in 32 bits.
    const std::int64_t interval = static_cast<std::int64_t>(timestamp) - state.lastKeyframeMs;
    if (figures.keyframes > 1 && interval > 0) {
        state.intervalSum += interval;
        ++state.intervalCount;
        if (!figures.keyframeIntervals) {
            // The average stays 0 until Streams works it out from intervalSum and intervalCount.
            figures.keyframeIntervals = KeyframeIntervals{interval, 0, interval};
        } else {
            figures.keyframeIntervals->min = std::min(figures.keyframeIntervals->min, interval);
            figures.keyframeIntervals->max = std::max(figures.keyframeIntervals->max, interval);
        }
    }
    state.lastKeyframeMs = timestamp;
}

namespace {

// payloadBytes x 8 x 1000 / (span + the mean step), none for no span.
std::optional<double> Bitrate(std::uint64_t payloadBytes, std::int32_t firstMs, std::int32_t lastMs,
                              std::int64_t steps) {
    const std::int64_t span = static_cast<std::int64_t>(lastMs) - firstMs;
    if (span <= 0 || steps <= 0) {
        return std::nullopt;
    }
    // For 10,000 payload bytes in ten packets from 0 to 900 ms, nine steps give a mean of 100, so
    // the rate is 80,000,000 / 1000 = 80,000 bits per second.
    const double meanStep = static_cast<double>(span) / static_cast<double>(steps);
    return static_cast<double>(payloadBytes) * 8 * 1000 / (static_cast<double>(span) + meanStep);
}

} // namespace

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
        for (const SubstreamState& sub : state.substreams) {
            // Substreams without packets are left out, so a substream's place in this list may
            // differ from its index.
            if (sub.figures.packets > 0) {
                SubstreamFigures substream = sub.figures;
                substream.bitrate =
                    Bitrate(substream.payloadBytes, substream.firstMs, substream.lastMs, sub.steps);
                figures.substreams.push_back(substream);
            }
        }
        if (state.wholeWindow) {
            figures.peakBitrate =
                static_cast<double>(state.peakWindowBytes) * 8 * 1000 / m_windowMs;
        }
        // Intervals are present only once Keyframe has counted one, so intervalCount is not 0
        // here.
        if (figures.keyframeIntervals) {
            figures.keyframeIntervals->avg =
                static_cast<double>(state.intervalSum) / static_cast<double>(state.intervalCount);
        }
        streams.push_back(figures);
    }
    // The states come in the order first seen. Each number has one state, so no two compare equal;
    // the numbers are signed, so negative ones come first.
    std::sort(streams.begin(), streams.end(),
              [](const StreamFigures& a, const StreamFigures& b) { return a.number < b.number; });
    return streams;
}

} // namespace measure
