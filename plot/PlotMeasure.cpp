// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotMeasure.h"

#include "analysis/Analysis.h"
#include "measure/StreamMeasure.h"
#include "measure/WindowAccumulator.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/ReadHeader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace plot {

namespace {

// The analysed stream's windows by timestamp and its keyframes, from the analysis's walk over
// the packets. The windows hold the packets' payload and are drawn when whole, as the peak
// bitrate of the measurement counts them: the one still open when the packets end is not.
class PlotSink : public analysis::ScanSink {
public:
    PlotSink(std::int16_t stream, std::int32_t windowMs, measure::PacketRange range, PlotData& data)
        : m_stream(stream), m_range(range), m_data(data), m_measurer(0, range) {
        if (windowMs > 0) {
            m_windows.emplace(windowMs);
        }
    }

    void Cleared() override {
        m_data.windows.clear();
        m_data.keyframesMs.clear();
    }
    void PacketSeen(const realmedia::PacketHead& head) override {
        if (head.stream != m_stream) {
            return;
        }
        m_measurer.Add(head);
        // Only whole packets inside the data section count, as in the measurement.
        const bool whole = head.offset >= m_range.begin && head.offset <= m_range.end &&
                           head.length <= m_range.end - head.offset;
        if (m_windows && whole) {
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
    measure::PacketRange m_range;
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

PlotData MeasurePlot(const std::string& path, std::string fileName, std::string_view windowSize,
                     std::string_view decimalSeparator) {
    return MeasurePlot(path, std::move(fileName),
                       analysis::WindowSizeFromText(windowSize, decimalSeparator),
                       decimalSeparator);
}

PlotData MeasurePlot(const std::string& path, std::string fileName, std::int16_t windowSeconds,
                     std::string_view decimalSeparator) {
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(path);
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);

    PlotData data;
    data.fileName = std::move(fileName);
    data.decimalSeparator = decimalSeparator;
    data.windowMs = windowSeconds * 1000;
    data.stream = params.videoStream;
    data.streamKind = KindOf(chunks, params.videoStream);
    data.announcedAvg = params.videoAvgBitrate;
    // The announced maximum of the slot whose average the analysis takes.
    const realmedia::MdprHeader* video = realmedia::VideoSlotOf(chunks);
    data.announcedMax =
        (video != nullptr && video->avgBitRate != 0 ? *video : chunks.slots[0]).maxBitRate;

    // The packet range is looked up only for a scan: without one nothing is read.
    const measure::PacketRange range =
        params.videoAvgBitrate != 0 ? measure::PacketRangeOf(path, params) : measure::PacketRange{};
    PlotSink sink(params.videoStream, data.windowMs, range, data);
    analysis::AnalysisRequest request;
    request.windowSeconds = windowSeconds;
    request.observer = &sink;
    // No announced video bitrate: no scan and no window, as in the analysis.
    analysis::RunAnalysis(path, params, request);
    data.measuredAvg = sink.MeasuredBitrate();
    return data;
}

} // namespace plot
