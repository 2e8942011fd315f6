// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"
#include "plot/PlotGeometry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Every sound packet of a file as the check's walk meets it, kept small, so that the windows of
// any stream or substream, the time of any byte offset and the times of the damaged ranges are
// drawn without reading the file again.
namespace plot {

struct TimelinePacket {
    std::uint64_t offset = 0;
    std::int32_t timestamp = 0;
    std::uint16_t length = 0; // with its head
    std::int16_t stream = 0;
    std::uint16_t group = 0;
    std::uint8_t flags = 0;
    std::uint8_t objectVersion = 0;
};

struct Timeline {
    std::vector<TimelinePacket> packets; // in file order
    // The byte ranges [first, second) the walk skipped to find the next sound packet.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> damagedBytes;
};

// The packet head a recorded packet stands for.
realmedia::PacketHead HeadOfPacket(const TimelinePacket& packet);

// Records the check's walk into a timeline, and stores the offset it reached into reached (when
// given) for another thread to show how far it is.
class TimelineRecorder : public integrity::PacketVisitor {
public:
    explicit TimelineRecorder(Timeline& timeline, std::atomic<std::uint64_t>* reached = nullptr)
        : m_timeline(timeline), m_reached(reached) {}

    void DataChunk(std::uint64_t offset) override;
    void Packet(const realmedia::PacketHead& head) override;
    void Damaged(std::uint64_t from, std::uint64_t to) override;

private:
    void Reach(std::uint64_t offset) {
        if (m_reached != nullptr) {
            m_reached->store(offset, std::memory_order_relaxed);
        }
    }

    Timeline& m_timeline;
    std::atomic<std::uint64_t>* m_reached;
};

// One stream, or one substream of a multi-rate stream (by its place in the stream's table, with
// the table's substream of each rule).
struct StreamSelection {
    std::int16_t stream = 0;
    std::optional<std::size_t> substream;
    // Shared by the selections of one table, which may have many rules.
    std::shared_ptr<const std::vector<std::uint16_t>> ruleSubstreams;
};

// Fills data.windows, data.keyframesMs and data.measuredAvg for the selection, windows of
// data.windowMs counted by timestamp as the measurement counts them: whole windows only, the one
// open when the packets end left out.
void FillFromTimeline(const Timeline& timeline, const StreamSelection& selection, PlotData& data);

// The timestamp of the last packet that starts at or before offset; of the first packet when
// none does; nullopt without packets.
std::optional<std::int32_t> TimeAtOffset(const Timeline& timeline, std::uint64_t offset);

// The damaged ranges as stretches of time: from the last packet before each to the first after.
std::vector<TimeSpan> DamagedTimes(const Timeline& timeline);

} // namespace plot
