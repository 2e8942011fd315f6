// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotMeasure.h"

#include "analysis/Histogram.h"
#include "analysis/ScanPackets.h"
#include "analysis/StopRequest.h"
#include "measure/FileMeasure.h"
#include "measure/StreamMeasure.h"
#include "measure/WindowAccumulator.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace plot {

namespace {

// The analysed stream's windows by timestamp and its keyframes, from the file's packet walk.
// The windows hold the packets' payload and are drawn when whole, as the peak bitrate of the
// measurement counts them: the one still open when the packets end is not.
class PlotWalk {
public:
    PlotWalk(std::int16_t stream, std::int32_t windowMs, PlotData& data)
        : m_stream(stream), m_data(data), m_measurer(0) {
        if (windowMs > 0) {
            m_windows.emplace(windowMs);
        }
    }

    void Packet(const realmedia::PacketHead& head) {
        if (head.stream != m_stream) {
            return;
        }
        m_measurer.Add(head);
        if (m_windows) {
            // The payload, as the peak bitrate counts it.
            const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
            const std::uint64_t payload = head.length > headBytes ? head.length - headBytes : 0;
            if (const measure::Window* closed = m_windows->Add(head.timestamp, payload)) {
                Add(*closed);
            }
        }
        // A keyframe split over several packets shares one timestamp.
        if ((head.flags & realmedia::kKeyframeFlag) != 0 &&
            (m_data.keyframesMs.empty() || m_data.keyframesMs.back() != head.timestamp)) {
            m_data.keyframesMs.push_back(head.timestamp);
        }
    }

    // The stream's measured bitrate (its payload over its span), as the JSON measurement gives
    // it; 0 when it has none.
    std::int32_t MeasuredBitrate() const {
        for (const measure::StreamFigures& figures : m_measurer.Streams()) {
            if (figures.number == m_stream && figures.bitrate) {
                constexpr double kMax = std::numeric_limits<std::int32_t>::max();
                return realmedia::RoundToInteger<std::int32_t>(std::min(*figures.bitrate, kMax),
                                                               "measured bitrate");
            }
        }
        return 0;
    }

private:
    void Add(const measure::Window& window) {
        const double bitrate = std::nearbyint(m_windows->BitsPerSecond(window));
        const std::int64_t endMs = window.startMs + m_windows->LengthMs();
        constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
        m_data.windows.push_back(
            {realmedia::Saturate<std::int32_t>(endMs),
             realmedia::RoundToInteger<std::int32_t>(std::min<double>(bitrate, kMax), "bitrate")});
    }

    std::int16_t m_stream;
    PlotData& m_data;
    std::optional<measure::WindowAccumulator> m_windows;
    measure::StreamMeasurer m_measurer;
};

// "video" or "audio" for the stream types the title names; empty for others.
std::string KindOf(const realmedia::HeaderChunks& chunks, std::int16_t stream) {
    for (int k = 1; k <= 3 && k <= chunks.prop.numStreams; ++k) {
        const realmedia::MdprHeader& slot = chunks.slots[static_cast<std::size_t>(k - 1)];
        if (slot.streamNumber != stream) {
            continue;
        }
        const std::string type = realmedia::UpperAscii(slot.mimeType);
        const std::string major = type.substr(0, type.find('/'));
        if (major == "VIDEO") {
            return "video";
        }
        if (major == "AUDIO") {
            return "audio";
        }
        return {};
    }
    return {};
}

} // namespace

PlotData MeasurePlot(const realmedia::Input& input, std::string fileName,
                     std::string_view windowSize, std::string_view decimalSeparator) {
    return MeasurePlot(input, std::move(fileName),
                       analysis::WindowSizeFromText(windowSize, decimalSeparator),
                       decimalSeparator);
}

PlotData MeasurePlot(const realmedia::Input& input, std::string fileName,
                     std::int16_t windowSeconds, std::string_view decimalSeparator) {
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(input);
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);

    PlotData data;
    data.fileName = std::move(fileName);
    data.decimalSeparator = decimalSeparator;
    data.windowMs = realmedia::WindowMs(windowSeconds);
    data.stream = params.videoStream;
    data.streamKind = KindOf(chunks, params.videoStream);
    data.announcedAvg = params.videoAvgBitrate;
    // The announced maximum of the slot whose average the analysis takes.
    const realmedia::MdprHeader* video = realmedia::VideoSlotOf(chunks);
    data.announcedMax =
        (video != nullptr && video->avgBitRate != 0 ? *video : chunks.slots[0]).maxBitRate;

    // The analysis's checks, in its order: a negative window; then, only when a scan is due,
    // the scale and the window length. No announced video bitrate: no window, as in the analysis.
    if (windowSeconds < 0) {
        throw realmedia::Error(realmedia::ErrorKind::InvalidArgument,
                               "the window size must not be negative");
    }
    if (params.videoAvgBitrate == 0) {
        return data;
    }
    analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs, windowSeconds);
    analysis::WindowMs(windowSeconds);
    PlotWalk walk(params.videoStream, data.windowMs, data);
    measure::GapList gaps;
    const measure::WalkEnd end = measure::WalkFile(
        input, gaps, [&](const realmedia::PacketHead& head) { walk.Packet(head); },
        &analysis::StopFlag());
    data.measuredAvg = walk.MeasuredBitrate();
    for (const measure::Gap& gap : gaps.Gaps()) {
        // From the last packet before the damage to the first after it; to the end of what is
        // drawn when none follows.
        const std::int32_t from = gap.afterMs.value_or(0);
        std::int32_t to = gap.beforeMs.value_or(from);
        if (!gap.beforeMs) {
            for (const WindowBitrate& w : data.windows) {
                to = std::max(to, w.endMs);
            }
            to = std::max(to, params.durationMs);
        }
        data.damagedMs.push_back({from, std::max(from, to)});
    }
    if (!end.whole && params.durationMs > 0) {
        data.announcedEndMs = params.durationMs;
    }
    return data;
}

} // namespace plot
