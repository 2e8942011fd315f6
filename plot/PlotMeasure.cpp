// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotMeasure.h"

#include "analysis/Histogram.h"
#include "analysis/ScanPackets.h"
#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/ReadHeader.h"

#include <cmath>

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
    }
    void WindowClosed(const analysis::WindowLine& window) override {
        // Window n of the list ends at n window sizes, as its "Time :" says.
        m_data.windows.push_back({window.barNumber * m_windowMs, window.itemData});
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

private:
    std::int16_t m_videoStream;
    std::int32_t m_windowMs;
    PlotData& m_data;
};

// The video stream's media properties, found as the scan parameters find it: the last slot
// with the RealVideo type, else slot 1.
const realmedia::MdprHeader& VideoSlot(const realmedia::HeaderChunks& chunks) {
    const realmedia::MdprHeader* found = nullptr;
    for (int k = 1; k <= 3 && k <= chunks.prop.numStreams; ++k) {
        const realmedia::MdprHeader& slot = chunks.slots[static_cast<std::size_t>(k - 1)];
        if (realmedia::UpperAscii(slot.mimeType) == realmedia::kVideoMimeType) {
            found = &slot;
        }
    }
    return found != nullptr && found->avgBitRate != 0 ? *found : chunks.slots[0];
}

} // namespace

PlotData MeasurePlot(const std::string& path, std::string fileName, std::string_view windowSize,
                     std::string_view decimalSeparator) {
    realmedia::HeaderChunks chunks;
    {
        realmedia::FileReader file(path, 4096);
        realmedia::ByteCursor cursor(file);
        chunks = realmedia::ReadHeaderChunks(cursor);
    }
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);

    PlotData data;
    data.fileName = std::move(fileName);
    data.decimalSeparator = decimalSeparator;
    const std::int16_t seconds = analysis::WindowSizeFromText(windowSize, decimalSeparator);
    data.windowMs = seconds * 1000;
    data.announcedAvg = params.videoAvgBitrate;
    data.announcedMax = VideoSlot(chunks).maxBitRate;
    // As the analysis does: no announced video bitrate, no scan and no window.
    if (params.videoAvgBitrate != 0) {
        analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs, seconds);
        PlotSink sink(params.videoStream, data.windowMs, data);
        analysis::ScanPackets(path, seconds, params, sink);
    }
    if (!data.windows.empty()) {
        // The analysis average: the list's bitrates summed, divided and cut to an integer.
        double sum = 0;
        for (const WindowBitrate& w : data.windows) {
            sum += w.bitrate;
        }
        data.measuredAvg =
            static_cast<std::int32_t>(std::trunc(sum / static_cast<double>(data.windows.size())));
    }
    return data;
}

} // namespace plot
