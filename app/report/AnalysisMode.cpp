// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Modes.h"

#include "analysis/Analysis.h"
#include "measure/StreamMeasure.h"
#include "realmedia/Checked.h"
#include "realmedia/DataChain.h"
#include "realmedia/FileReader.h"
#include "realmedia/NumberText.h"
#include "realmedia/RawAudio.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <string>

namespace report {

namespace {

// Measures every stream in the analysis's walk, for the JSON. A stop request ends the scan, as
// it ends every scan (an interrupted run drops this file's output).
class MeasuringSink : public analysis::ScanSink {
public:
    explicit MeasuringSink(measure::StreamMeasurer& measurer) : m_measurer(measurer) {}
    void PacketSeen(const realmedia::PacketHead& head) override { m_measurer.Add(head); }

private:
    measure::StreamMeasurer& m_measurer;
};

// The DATA chunks chained from the one where the properties chunk puts the data section.
realmedia::DataChain DataChainOf(const std::string& path, const realmedia::ScanParams& params) {
    const std::int64_t first =
        static_cast<std::int64_t>(params.firstPacketPos) - 1 -
        realmedia::CheckedNarrow<std::int64_t>(realmedia::kDataHeadBytes, "DATA head size");
    if (first < 0) {
        return {};
    }
    realmedia::FileReader file(path, 4096);
    return realmedia::ReadDataChain(file, static_cast<std::uint64_t>(first));
}

void Analyse(const std::string& path, const realmedia::ScanParams& params, const Options& options,
             FileResult& result) {
    AnalysisFigures figures;
    figures.snapshot.path = path;
    figures.snapshot.report = result.headerReport;
    figures.snapshot.windowSize = std::to_string(options.windowSeconds);
    figures.snapshot.ranges = std::to_string(options.ranges);
    figures.stream = params.videoStream;
    if (result.header) {
        for (int k = 1; k <= 3 && k <= result.header->prop.numStreams; ++k) {
            const realmedia::MdprHeader& slot =
                result.header->slots[static_cast<std::size_t>(k - 1)];
            if (slot.streamNumber == params.videoStream) {
                figures.streamMime = slot.mimeType.substr(0, slot.mimeType.find('\0'));
                break;
            }
        }
    }
    figures.packetsDeclared = params.packetCount;
    figures.packetsEnd = static_cast<std::uint64_t>(std::max(params.firstPacketPos - 1, 0));

    analysis::AnalysisRequest request;
    request.windowSeconds = options.windowSeconds;
    request.keepListLines = options.format == Format::Text; // only the text format writes them
    std::optional<measure::StreamMeasurer> measurer;
    realmedia::DataChain chain;
    if (options.format == Format::Json) {
        measurer.emplace(request.windowSeconds * 1000, measure::PacketRangeOf(path, params));
        for (const realmedia::MdprHeader& mdpr : result.streams) {
            if (const auto multi = realmedia::DecodeMultiRate(mdpr.typeSpecificData)) {
                measurer->SetSubstreams(mdpr.streamNumber, multi->ruleSubstreams,
                                        multi->blocks.size());
            }
        }
        chain = DataChainOf(path, params);
    }
    // With a chain of DATA chunks the analysis walks on from the first only; the measurement
    // takes every chunk's packets in a walk of its own. Without a measurement in the walk the
    // scan runs on its own and stops at a stop request by itself.
    std::optional<MeasuringSink> measuring;
    if (measurer && chain.chunks.size() <= 1) {
        request.observer = &measuring.emplace(*measurer);
    }
    figures.analysis = analysis::RunAnalysis(path, params, request);
    const analysis::Analysis& done = figures.analysis;
    if (done.scanned) {
        figures.packetsRead = done.packetsRead;
        figures.packetsEnd = done.packetsEnd;
    }
    if (measurer && chain.chunks.size() > 1) {
        measure::MeasureDataChain(path, chain, *measurer);
    } else if (!done.scanned && measurer) {
        // No analysis, but the streams are measured all the same.
        measure::MeasurePackets(path, params, *measurer);
    }
    if (measurer) {
        result.measured = measurer->Streams();
    }
    figures.snapshot.listLines = std::move(figures.analysis.listLines); // the text alone uses them
    if (done.minBitrate) {
        figures.snapshot.minBitrate = realmedia::DecimalText(*done.minBitrate);
        figures.snapshot.maxBitrate = realmedia::DecimalText(*done.maxBitrate);
    }
    figures.ranges = options.ranges;
    if (!done.windows.empty()) {
        figures.percent =
            analysis::ComputePercent(done.Bitrates(), *done.minBitrate, *figures.ranges,
                                     params.videoAvgBitrate, options.decimalSeparator);
        figures.snapshot.avgBitrate = figures.percent->avgText;
        figures.snapshot.rangeText = figures.percent->rangeText;
    }
    result.analysis = std::move(figures);
}

// A raw RealAudio file gives its audio header; false for any other file.
bool ReadRawAudio(const std::string& path, FileResult& result) {
    realmedia::FileReader reader(path, 1 << 16);
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(reader.Size(), 1 << 16)),
                     '\0');
    reader.ReadAt(0, reinterpret_cast<std::uint8_t*>(head.data()), head.size());
    if (!realmedia::StartsRawAudio(head)) {
        return false;
    }
    result.rawAudio = realmedia::DecodeRawAudio(head);
    result.beginsWithRmf = true; // read as what it is: no warning
    return true;
}

} // namespace

void RunAnalysisMode(const ListedFile& file, const Options& options, FileResult& result) {
    if (options.format == Format::Json && ReadRawAudio(file.path, result)) {
        return; // nothing to analyse: the JSON shows its header
    }
    const realmedia::ScanParams params = ReadHeaderPart(file, options, result);
    Analyse(file.path, params, options, result);
}

} // namespace report
