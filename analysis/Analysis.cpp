// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Analysis.h"

#include "analysis/RangeDistribution.h"
#include "realmedia/Checked.h"
#include "realmedia/Error.h"

namespace analysis {

namespace {

// Takes what the analysis keeps, then hands every report on to the observer.
class CollectingSink final : public ScanSink {
public:
    // Holds a reference to the analysis it fills, so the Analysis must outlive the sink. WindowMs
    // throws on a window of 0, of less, or of more than 32 seconds, so m_windowMs is a positive
    // length.
    CollectingSink(Analysis& analysis, const AnalysisRequest& request)
        : m_analysis(analysis), m_keepLines(request.keepListLines), m_observer(request.observer),
          m_windowMs(realmedia::WindowMs(request.windowSeconds)) {}

    void Cleared() override {
        m_analysis.windows.clear();
        m_analysis.listLines.clear();
        if (m_observer != nullptr) {
            m_observer->Cleared();
        }
    }
    // Stores the numbers before the observer is told, so an observer that looks at the analysis
    // finds this window in it. With 5 second windows, barNumber 3 gives endMs 3 x 5000 = 15000.
    void WindowClosed(const WindowLine& window) override {
        // Window n ends n window lengths after 0, as its list line shows.
        m_analysis.windows.push_back(
            {window.barNumber * m_windowMs, window.itemData, window.frameCount});
        if (m_keepLines) {
            m_analysis.listLines.push_back(window.text);
        }
        if (m_observer != nullptr) {
            m_observer->WindowClosed(window);
        }
    }
    // Collecting needs only the closed windows, so without an observer that follows packets the
    // scan is spared its calls per packet.
    bool FollowsPackets() const override {
        return m_observer != nullptr && m_observer->FollowsPackets();
    }
    // Without an observer the answer is true, since false would end the scan at this packet.
    bool PacketRead(std::int32_t packetsRead, std::int32_t packetCount) override {
        return m_observer == nullptr || m_observer->PacketRead(packetsRead, packetCount);
    }
    void PacketSeen(const realmedia::PacketHead& head) override {
        if (m_observer != nullptr) {
            m_observer->PacketSeen(head);
        }
    }
    // Not reached when PacketRead stops the scan, so finished then stays false and both bitrates
    // stay none.
    void Finished(std::optional<std::int32_t> minBitrate,
                  std::optional<std::int32_t> maxBitrate) override {
        m_analysis.finished = true;
        m_analysis.minBitrate = minBitrate;
        m_analysis.maxBitrate = maxBitrate;
        if (m_observer != nullptr) {
            m_observer->Finished(minBitrate, maxBitrate);
        }
    }

private:
    Analysis& m_analysis;
    bool m_keepLines;
    ScanSink* m_observer;
    std::int32_t m_windowMs;
};

} // namespace

std::vector<std::int32_t> Analysis::Bitrates() const {
    std::vector<std::int32_t> bitrates;
    bitrates.reserve(windows.size());
    for (const ListedWindow& window : windows) {
        bitrates.push_back(window.bitrate);
    }
    return bitrates;
}

namespace {

// Gives Run one way to reach its input, whether it was handed the input itself or a function that
// opens it.
const realmedia::Input& Opened(const realmedia::Input& input) {
    return input;
}

// Opens the input at the first call (the scan's), and gives the same input after it.
const realmedia::Input& Opened(const OpenInput& open) {
    return open();
}

template <typename Source>
Analysis Run(const Source& source, const realmedia::ScanParams& params,
             const AnalysisRequest& request) {
    // Comes before the bitrate check, so a negative size is an error even when no scan is due. A
    // size of 0 passes here and fails in SetHistogramScale, if a scan is due.
    if (request.windowSeconds < 0) {
        throw realmedia::Error(realmedia::ErrorKind::InvalidArgument,
                               "the window size must not be negative");
    }
    Analysis analysis;
    analysis.windowSeconds = request.windowSeconds;
    if (params.videoAvgBitrate == 0) {
        return analysis; // no scan: the list and the histogram keep what they had
    }
    analysis.scale =
        SetHistogramScale(params.videoAvgBitrate, params.durationMs, request.windowSeconds);
    // Told directly, because CollectingSink does not forward Scaled; the observer has the scale
    // before the scanner's constructor sends Cleared.
    if (request.observer != nullptr) {
        request.observer->Scaled(analysis.scale);
    }
    analysis.scanned = true;
    CollectingSink sink(analysis, request);
    PacketScanner scanner(request.windowSeconds, params, sink);
    if (request.alongside) {
        request.alongside(scanner);
    }
    // Opened(source) is evaluated only here, after the size checks, Cleared and the alongside
    // walk. Finish reports through the sink, which sets analysis.finished for the test below.
    const ScanExtent extent = scanner.Finish(Opened(source));
    analysis.packetsRead = extent.packetsRead;
    analysis.packetsEnd = extent.end;
    // A scan stopped from outside ends short for reasons that are not the file's, so no stop is
    // looked for.
    if (analysis.finished) {
        analysis.stopped = FindScanStop(Opened(source), params, extent);
    }
    // Also runs for a stopped scan, over the windows listed until then. The test keeps an empty
    // list at none, where AverageBitrate would give 0.
    if (!analysis.windows.empty()) {
        analysis.avgBitrate = AverageBitrate(analysis.Bitrates());
    }
    return analysis;
}

} // namespace

Analysis RunAnalysis(const realmedia::Input& input, const realmedia::ScanParams& params,
                     const AnalysisRequest& request) {
    return Run(input, params, request);
}

// Run may call open twice, for the scan and for FindScanStop, so it must give the same input each
// time.
Analysis RunAnalysis(const OpenInput& open, const realmedia::ScanParams& params,
                     const AnalysisRequest& request) {
    return Run(open, params, request);
}

} // namespace analysis
