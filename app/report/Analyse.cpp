// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Analyse.h"

#include "analysis/Histogram.h"
#include "analysis/ScanPackets.h"
#include "integrity/Check.h"
#include "realmedia/HeaderReport.h"
#include "realmedia/ReadHeader.h"

#include <sys/stat.h>

#include <new>

namespace report {

namespace {

// Collects the list lines and their numbers; hands every packet head to the measurement.
class CollectingSink : public analysis::ScanSink {
public:
    CollectingSink(AnalysisFigures& figures, std::int32_t windowMs, bool keepLines,
                   measure::StreamMeasurer* measurer)
        : m_figures(figures), m_windowMs(windowMs), m_keepLines(keepLines), m_measurer(measurer) {}

    void Cleared() override {
        m_figures.snapshot.listLines.clear();
        m_figures.windows.clear();
        bitrates.clear();
    }
    void WindowClosed(const analysis::WindowLine& window) override {
        if (m_keepLines) {
            m_figures.snapshot.listLines.push_back(window.text);
        }
        // Window n ends n window lengths after 0, as its list line shows.
        m_figures.windows.push_back(
            {window.barNumber * m_windowMs, window.itemData, window.frameCount});
        bitrates.push_back(window.itemData);
    }
    void PacketSeen(const realmedia::PacketHead& head) override {
        if (m_measurer != nullptr) {
            m_measurer->Add(head);
        }
    }
    bool PacketRead(std::int32_t, std::int32_t) override { return true; }
    void Finished(const std::string& minText, const std::string& maxText) override {
        m_figures.snapshot.minBitrate = minText;
        m_figures.snapshot.maxBitrate = maxText;
        if (!m_figures.windows.empty()) {
            m_figures.minBitrate = std::stoi(minText);
            m_figures.maxBitrate = std::stoi(maxText);
        }
    }

    std::vector<std::int32_t> bitrates;

private:
    AnalysisFigures& m_figures;
    std::int32_t m_windowMs;
    bool m_keepLines; // the list lines are for the text format only
    measure::StreamMeasurer* m_measurer;
};

void Analyse(const std::string& path, const realmedia::ScanParams& params, const Options& options,
             FileResult& result) {
    AnalysisFigures figures;
    figures.snapshot.path = path;
    figures.snapshot.report = result.headerReport;
    figures.snapshot.windowSize = options.windowSize;
    figures.snapshot.ranges = options.ranges;
    figures.windowSeconds =
        analysis::WindowSizeFromText(options.windowSize, options.decimalSeparator);
    const std::int32_t windowMs = figures.windowSeconds * 1000;

    std::optional<measure::StreamMeasurer> measurer;
    if (options.format == Format::Json) {
        measurer.emplace(windowMs);
    }
    CollectingSink sink(figures, windowMs, options.format == Format::Text,
                        measurer ? &*measurer : nullptr);
    if (params.videoAvgBitrate != 0) {
        analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs,
                                    figures.windowSeconds);
        analysis::ScanPackets(path, figures.windowSeconds, params, sink);
        figures.scanned = true;
    } else if (measurer) {
        // No analysis, but the streams are measured all the same.
        measure::MeasurePackets(path, params, *measurer);
    }
    if (measurer) {
        result.measured = measurer->Streams();
    }
    figures.percent = analysis::ComputePercent(sink.bitrates, figures.snapshot.minBitrate,
                                               figures.snapshot.ranges, params.videoAvgBitrate,
                                               options.decimalSeparator);
    if (figures.percent) {
        figures.snapshot.avgBitrate = figures.percent->avgText;
        figures.snapshot.rangeText = figures.percent->rangeText;
    }
    result.analysis = std::move(figures);
}

void Read(const ListedFile& file, const Options& options, FileResult& result) {
    if (file.error) {
        throw *file.error;
    }
    if (file.named && !options.check) {
        try {
            result.beginsWithRmf = BeginsWithRmf(file.path);
        } catch (const realmedia::Error&) {
            // The header read reports what is wrong with the file.
        }
    }
    struct stat info {};
    if (::stat(file.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        result.size = static_cast<std::uint64_t>(info.st_size);
    }

    if (options.check) {
        // The check reads the file its own way: a damaged header is a finding, not a failure.
        result.check = integrity::CheckFile(file.path);
        return;
    }

    realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(file.path);
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);
    realmedia::ReportSettings settings;
    settings.decimalSeparator = options.decimalSeparator;
    result.headerReport = realmedia::BuildHeaderReport(chunks, file.path, settings);
    result.header = std::move(chunks);
    if (options.headerOnly) {
        return;
    }
    Analyse(file.path, params, options, result);
    if (options.save) {
        result.savedName = analysis::SaveAnalysis(result.analysis->snapshot);
    }
}

} // namespace

FileResult AnalyseFile(const ListedFile& file, const Options& options) {
    FileResult result;
    result.path = file.path;
    try {
        Read(file, options, result);
    } catch (const realmedia::Error& error) {
        result.error = error;
    } catch (const std::bad_alloc&) {
        result.error = realmedia::Error(realmedia::ErrorKind::OutOfMemory,
                                        "not enough memory to read \"" + file.path + "\"");
    }
    return result;
}

} // namespace report
