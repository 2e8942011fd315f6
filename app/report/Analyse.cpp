// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Analyse.h"

#include "analysis/Analysis.h"
#include "analysis/StopRequest.h"
#include "integrity/Check.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/DataChain.h"
#include "realmedia/FileReader.h"
#include "realmedia/HeaderReport.h"
#include "realmedia/Metadata.h"
#include "realmedia/NumberText.h"
#include "realmedia/RawAudio.h"
#include "realmedia/ReadHeader.h"
#include "realmedia/StreamLayouts.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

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
        static_cast<std::int64_t>(params.firstPacketPos) - 1 - realmedia::kDataHeadBytes;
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
    figures.snapshot.windowSize = options.windowSize;
    figures.snapshot.ranges = options.ranges;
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
    request.windowSeconds =
        analysis::WindowSizeFromText(options.windowSize, options.decimalSeparator);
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
    try {
        figures.ranges = realmedia::ParseNumber(options.ranges, options.decimalSeparator,
                                                "the number of ranges");
    } catch (const realmedia::Error&) {
        if (!done.windows.empty()) {
            throw; // the Percent action reads it only when there are windows
        }
    }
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

void Read(const ListedFile& file, const Options& options, FileResult& result) {
    if (file.error) {
        throw *file.error;
    }
    if (file.named && !options.check && options.repairDir.empty()) {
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

    if (!options.repairDir.empty()) {
        result.repair = repair::RepairFile(file.path, options.repairDir, file.copyName);
        result.check = result.repair->before;
        return;
    }
    if (options.check) {
        // The check reads the file its own way: a damaged header is a finding, not a failure.
        result.check = integrity::CheckFile(file.path, nullptr, &analysis::StopFlag());
        return;
    }

    if (options.format == Format::Json && ReadRawAudio(file.path, result)) {
        return; // nothing to analyse: the JSON shows its header
    }
    realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(file.path);
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);
    realmedia::ReportSettings settings;
    settings.decimalSeparator = options.decimalSeparator;
    result.headerReport = realmedia::BuildHeaderReport(chunks, file.path, settings);
    result.header = std::move(chunks);
    if (options.format == Format::Json) {
        realmedia::FileReader reader(file.path, 1 << 16);
        result.streams = realmedia::ReadEveryMdpr(reader);
        result.trailer = realmedia::ReadTrailer(reader);
    }
    if (options.headerOnly) {
        return;
    }
    Analyse(file.path, params, options, result);
    if (options.save) {
        if (!file.savedBy.empty()) {
            throw realmedia::Error(realmedia::ErrorKind::FileError,
                                   "not saved: \"" + analysis::AnalysisFileName(file.path) +
                                       "\" is the analysis file of \"" + file.savedBy +
                                       "\", which comes first");
        }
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
