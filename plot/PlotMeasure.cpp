// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotMeasure.h"

#include "analysis/Histogram.h"
#include "analysis/RangeDistribution.h"
#include "analysis/ScanPackets.h"
#include "realmedia/ReadHeader.h"

namespace plot {

namespace {

// The listed windows and the video stream's keyframes, from the same walk over the packets.
class PlotSink : public analysis::ScanSink {
public:
    PlotSink(std::int16_t videoStream, std::int32_t windowMs, PlotData& data)
        : m_videoStream(videoStream), m_windowMs(windowMs), m_data(data) {}

    void Cleared() override {
        m_data.windows.clear();
        m_data.keyframesMs.clear();
        bitrates.clear();
    }
    void WindowClosed(const analysis::WindowLine& window) override {
        // Window n of the list ends at n window sizes, as its "Time :" says.
        m_data.windows.push_back({window.barNumber * m_windowMs, window.itemData});
        bitrates.push_back(window.itemData);
    }
    bool PacketRead(std::int32_t, std::int32_t) override { return true; }
    void PacketSeen(const realmedia::PacketHead& head) override {
        // A keyframe split over several packets shares one timestamp.
        if (head.stream == m_videoStream && (head.flags & realmedia::kKeyframeFlag) != 0 &&
            (m_data.keyframesMs.empty() || m_data.keyframesMs.back() != head.timestamp)) {
            m_data.keyframesMs.push_back(head.timestamp);
        }
    }
    void Finished(const std::string&, const std::string&) override {}

    std::vector<std::int32_t> bitrates; // the list's item data, for the average

private:
    std::int16_t m_videoStream;
    std::int32_t m_windowMs;
    PlotData& m_data;
};

} // namespace

PlotData MeasurePlot(const std::string& path, std::string fileName, std::string_view windowSize,
                     std::string_view decimalSeparator) {
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(path);
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);

    PlotData data;
    data.fileName = std::move(fileName);
    data.decimalSeparator = decimalSeparator;
    const std::int16_t seconds = analysis::WindowSizeFromText(windowSize, decimalSeparator);
    data.windowMs = seconds * 1000;
    data.announcedAvg = params.videoAvgBitrate;
    // The announced maximum of the slot whose average the analysis takes.
    const realmedia::MdprHeader* video = realmedia::VideoSlotOf(chunks);
    data.announcedMax =
        (video != nullptr && video->avgBitRate != 0 ? *video : chunks.slots[0]).maxBitRate;
    // As the analysis does: no announced video bitrate, no scan and no window.
    if (params.videoAvgBitrate != 0) {
        analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs, seconds);
        PlotSink sink(params.videoStream, data.windowMs, data);
        analysis::ScanPackets(path, seconds, params, sink);
        data.measuredAvg = static_cast<std::int32_t>(analysis::AverageBitrate(sink.bitrates));
    }
    return data;
}

} // namespace plot
