// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotTimeline.h"

#include "measure/StreamMeasure.h"
#include "measure/WindowAccumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plot {

namespace {

// Keeps a compact record of a file's packets and answers from it alone: the bitrate windows,
// keyframe times and average of one stream or substream, the time at a byte offset, and the times
// of damaged ranges. The recorder appends in the order it is called, and the offset lookups are
// binary searches, so packets must arrive by ascending offset. For measuring, each record is
// turned back into a packet head, which lets the measurement code work as it would on the file.
const std::vector<std::uint16_t> kNoRules;

} // namespace

// The record holds one size, so length and packetSize both get it.
realmedia::PacketHead HeadOfPacket(const TimelinePacket& packet) {
    realmedia::PacketHead head;
    head.offset = packet.offset;
    head.objectVersion = packet.objectVersion;
    head.length = packet.length;
    head.packetSize = packet.length;
    head.stream = packet.stream;
    head.timestamp = packet.timestamp;
    head.flags = packet.flags;
    head.group = packet.group;
    return head;
}

namespace {

// Clamps before the cast, because converting a double outside the int32 range is undefined.
// Negative values become 0.
std::int32_t Clamped(double value) {
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::nearbyint(std::clamp(value, 0.0, kMax)));
}

} // namespace

void TimelineRecorder::DataChunk(std::uint64_t offset) {
    Reach(offset);
}

void TimelineRecorder::Packet(const realmedia::PacketHead& head) {
    // Filled by position, so the order here must follow the members of TimelinePacket.
    m_timeline.packets.push_back({head.offset, head.timestamp, head.length, head.stream, head.group,
                                  head.flags, static_cast<std::uint8_t>(head.objectVersion)});
    Reach(head.offset);
}

void TimelineRecorder::Damaged(std::uint64_t from, std::uint64_t to) {
    m_timeline.damagedBytes.emplace_back(from, to);
}

void FillFromTimeline(const Timeline& timeline, const StreamSelection& selection, PlotData& data) {
    data.windows.clear();
    data.keyframesMs.clear();
    std::optional<measure::WindowAccumulator> windows;
    // Without a positive window length no windows are made, but keyframes and the average are
    // still filled.
    if (data.windowMs > 0) {
        windows.emplace(data.windowMs);
    }
    measure::StreamMeasurer measurer(0);
    for (const TimelinePacket& packet : timeline.packets) {
        if (packet.stream != selection.stream) {
            continue;
        }
        const realmedia::PacketHead head = HeadOfPacket(packet);
        if (selection.substream &&
            measure::SubstreamOf(head,
                                 selection.ruleSubstreams ? *selection.ruleSubstreams : kNoRules) !=
                *selection.substream) {
            continue;
        }
        measurer.Add(head);
        const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
        // Only payload counts towards the windows. With a 12-byte head, a length of 512 gives 500;
        // a length of 10 gives 0, where the unsigned subtraction would wrap.
        const std::uint64_t payload = head.length > headBytes ? head.length - headBytes : 0;
        if (windows) {
            if (const measure::Window* closed = windows->Add(head.timestamp, payload)) {
                // A window is plotted at its end: one starting at 5000 ms and 1000 ms long lands
                // at 6000. The sum is 64-bit and capped, so late timestamps cannot overflow.
                const std::int64_t endMs = closed->startMs + windows->LengthMs();
                data.windows.push_back({static_cast<std::int32_t>(std::min<std::int64_t>(
                                            endMs, std::numeric_limits<std::int32_t>::max())),
                                        Clamped(windows->BitsPerSecond(*closed))});
            }
        }
        // Neighbouring keyframe packets with one timestamp give one entry.
        if ((head.flags & realmedia::kKeyframeFlag) != 0 &&
            (data.keyframesMs.empty() || data.keyframesMs.back() != head.timestamp)) {
            data.keyframesMs.push_back(head.timestamp);
        }
    }
    data.measuredAvg = 0;
    for (const measure::StreamFigures& figures : measurer.Streams()) {
        if (figures.bitrate) {
            data.measuredAvg = Clamped(*figures.bitrate);
        }
    }
}

std::optional<std::int32_t> TimeAtOffset(const Timeline& timeline, std::uint64_t offset) {
    const std::vector<TimelinePacket>& packets = timeline.packets;
    if (packets.empty()) {
        return std::nullopt;
    }
    // Finds the first packet starting after offset, then steps back one. With packets at 100, 200
    // and 300, offset 250 gives the one at 200, and so does 200 itself.
    const auto after = std::upper_bound(
        packets.begin(), packets.end(), offset,
        [](std::uint64_t at, const TimelinePacket& packet) { return at < packet.offset; });
    return after == packets.begin() ? packets.front().timestamp : std::prev(after)->timestamp;
}

std::vector<TimeSpan> DamagedTimes(const Timeline& timeline) {
    std::vector<TimeSpan> spans;
    const std::vector<TimelinePacket>& packets = timeline.packets;
    for (const auto& [from, to] : timeline.damagedBytes) {
        const auto next = std::lower_bound(
            packets.begin(), packets.end(), to,
            [](const TimelinePacket& packet, std::uint64_t at) { return packet.offset < at; });
        const std::int32_t begin = TimeAtOffset(timeline, from).value_or(0);
        // With no packet after the damage, the span shrinks to a point at begin.
        const std::int32_t end = next != packets.end() ? next->timestamp : begin;
        // Timestamps may run backwards across the damage, so the ends are put in order.
        spans.push_back({std::min(begin, end), std::max(begin, end)});
    }
    return spans;
}

} // namespace plot
