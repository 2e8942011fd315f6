// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure/FileMeasure.h"

#include <algorithm>

namespace measure {

// Turns one walk over a file into its figures. WalkFile hands packet timestamps and damaged ranges
// to a GapList and packet heads to a StreamMeasurer, and FiguresOf joins what both hold with how
// the walk ended. MeasurerFor sets the multi-rate tables before the walk, because the measurer
// needs them before its first packet. A gap gets its earlier timestamp when listed and its later
// one when the next packet arrives.
void GapList::Damaged(std::uint64_t from, std::uint64_t to) {
    ++m_count;
    if (m_gaps.size() >= kListedGaps) {
        return;
    }
    if (!m_waiting) {
        // Ranges with no packet between them keep this one start, so Arrived gives them all the
        // same beforeMs.
        m_waitingFrom = m_gaps.size();
        m_waiting = true;
    }
    m_gaps.push_back({from, to, m_last, std::nullopt});
}

void GapList::Arrived(std::int32_t timestamp) {
    for (std::size_t i = m_waitingFrom; i < m_gaps.size(); ++i) {
        m_gaps[i].beforeMs = timestamp;
    }
    m_waiting = false;
}

StreamMeasurer MeasurerFor(std::int32_t windowMs, const std::vector<MultiRateStream>& multiRate) {
    StreamMeasurer measurer(windowMs);
    for (const MultiRateStream& multi : multiRate) {
        measurer.SetSubstreams(multi.stream, multi.ruleSubstreams, multi.count);
    }
    return measurer;
}

std::vector<MultiRateStream> MultiRateStreamsOf(const std::vector<realmedia::MdprHeader>& streams,
                                                const realmedia::MultiRateTables& tables) {
    std::vector<MultiRateStream> multiRate;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // The tables go by place among the headers, not by stream number; a null one means the
        // stream is left out.
        if (const realmedia::MultiRate* const multi = tables.Of(i)) {
            multiRate.push_back(
                {streams[i].streamNumber, multi->ruleSubstreams, multi->substreams});
        }
    }
    return multiRate;
}

FileFigures FiguresOf(const StreamMeasurer& measurer, const GapList& gaps, WalkEnd end) {
    FileFigures figures;
    figures.streams = measurer.Streams();
    figures.gaps = gaps.Gaps();
    figures.gapsCount = gaps.Count();
    figures.end = end;
    return figures;
}

FileFigures MeasureFile(const realmedia::Input& input, std::int32_t windowMs,
                        const std::vector<MultiRateStream>& multiRate, const std::atomic<int>* stop,
                        PacketTap* tap) {
    // The template does the same measurement, calling the tap after the measurer for each packet.
    if (tap != nullptr) {
        return MeasureFileWith(input, windowMs, multiRate, stop, *tap);
    }
    StreamMeasurer measurer = MeasurerFor(windowMs, multiRate);
    GapList gaps;
    const WalkEnd end = WalkFile(
        input, gaps, [&](const realmedia::PacketHead& head) { measurer.Add(head); }, stop);
    return FiguresOf(measurer, gaps, end);
}

} // namespace measure
