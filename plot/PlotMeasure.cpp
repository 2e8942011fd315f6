// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotMeasure.h"

#include "analysis/Analysis.h"
#include "realmedia/ReadHeader.h"

namespace plot {

namespace {

// The video stream's keyframes, from the analysis's walk over the packets.
class KeyframeSink : public analysis::ScanSink {
public:
    KeyframeSink(std::int16_t videoStream, std::vector<std::int32_t>& keyframesMs)
        : m_videoStream(videoStream), m_keyframesMs(keyframesMs) {}

    void Cleared() override { m_keyframesMs.clear(); }
    void PacketSeen(const realmedia::PacketHead& head) override {
        // A keyframe split over several packets shares one timestamp.
        if (head.stream == m_videoStream && (head.flags & realmedia::kKeyframeFlag) != 0 &&
            (m_keyframesMs.empty() || m_keyframesMs.back() != head.timestamp)) {
            m_keyframesMs.push_back(head.timestamp);
        }
    }

private:
    std::int16_t m_videoStream;
    std::vector<std::int32_t>& m_keyframesMs;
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
    KeyframeSink keyframes(params.videoStream, data.keyframesMs);
    analysis::AnalysisRequest request;
    request.windowSeconds = seconds;
    request.observer = &keyframes;
    // No announced video bitrate: no scan and no window, as in the analysis.
    const analysis::Analysis analysis = analysis::RunAnalysis(path, params, request);
    for (const analysis::ListedWindow& window : analysis.windows) {
        data.windows.push_back({window.endMs, window.bitrate});
    }
    data.measuredAvg = static_cast<std::int32_t>(analysis.avgBitrate.value_or(0));
    return data;
}

} // namespace plot
