// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Modes.h"

#include "analysis/Analysis.h"
#include "analysis/StopRequest.h"
#include "frames/FrameWalk.h"
#include "measure/FileMeasure.h"
#include "realmedia/Checked.h"
#include "realmedia/FileReader.h"
#include "realmedia/NumberText.h"
#include "realmedia/RawAudio.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace report {

namespace {

// A video stream's keyframes are frames, not packets: a keyframe split over two packets is
// one, and the intervals run from frame to frame. A multi-rate stream's are its substreams'
// together, the intervals those of its first substream that has any.
void CountKeyframeFrames(const FramesFigures& frames,
                         std::vector<measure::StreamFigures>& streams) {
    const frames::StreamsByNumber byNumber(frames.streams);
    for (measure::StreamFigures& stream : streams) {
        bool first = true;
        for (const frames::StreamFrames* const found : byNumber.Of(stream.number)) {
            const frames::StreamFrames& video = *found;
            if (first) {
                stream.keyframes = 0;
                stream.keyframeIntervals.reset();
                first = false;
            }
            if (!stream.keyframeIntervals && video.keyframeIntervals) {
                stream.keyframeIntervals = measure::KeyframeIntervals{video.keyframeIntervals->min,
                                                                      video.keyframeIntervals->avg,
                                                                      video.keyframeIntervals->max};
            }
            stream.keyframes += video.keyframes;
        }
    }
}

// Hands each packet of the measurement's walk on to the frames, and to the analysis's scan when
// it is the head the scan wants next.
class RidingTap {
public:
    explicit RidingTap(frames::FrameWalk& frames) : m_frames(frames) {}
    // Inline, as the steps it hands on: it runs for every packet of the walk.
    [[gnu::always_inline]] void Packet(const realmedia::PacketHead& head,
                                       realmedia::FileReader& file) {
        m_frames.Packet(head, file);
        Scan(head);
    }
    analysis::PacketScanner* scanner = nullptr;

private:
    [[gnu::always_inline]] void Scan(const realmedia::PacketHead& head) {
        if (scanner != nullptr && scanner->Wants(head.offset)) {
            scanner->Feed(head);
        }
    }

    frames::FrameWalk& m_frames;
};

void Analyse(const realmedia::Input& input, const realmedia::ScanParams& params,
             const Options& options, FileResult& result) {
    AnalysisFigures figures;
    figures.snapshot.path = input.Path();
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
    if (options.format != Format::Json) {
        figures.analysis = analysis::RunAnalysis(input, params, request);
    } else {
        // Every stream, on the file's packet walk: every packet the check finds, past damage
        // too; the frames, the buffer and the analysis's scan ride on the same walk (the scan
        // where the two walks meet the same heads), so that the file is read once.
        // Each multi-rate table decoded once, for the measurement and the frames.
        const realmedia::MultiRateTables tables = frames::LaneTables(result.streams);
        const std::vector<measure::MultiRateStream> multiRate =
            measure::MultiRateStreamsOf(result.streams, tables);
        frames::FrameWalk walk(result.streams, tables, BufferLinkBps(options, result),
                               BufferPrerollMs(options, result));
        RidingTap tap(walk);
        const auto measure = [&] {
            result.measured =
                measure::MeasureFileWith(input, realmedia::WindowMs(request.windowSeconds),
                                         multiRate, &analysis::StopFlag(), tap);
        };
        request.alongside = [&](analysis::PacketScanner& scanner) {
            tap.scanner = &scanner;
            measure();
            tap.scanner = nullptr;
        };
        figures.analysis = analysis::RunAnalysis(input, params, request);
        if (!result.measured) {
            measure(); // no scan, but the streams are measured all the same
        }
        FinishFrames(walk, result);
        CountKeyframeFrames(*result.frames, result.measured->streams);
    }
    const analysis::Analysis& done = figures.analysis;
    if (done.scanned) {
        figures.packetsRead = done.packetsRead;
        figures.packetsEnd = done.packetsEnd;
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
bool ReadRawAudio(const realmedia::Input& input, FileResult& result) {
    std::array<std::uint8_t, 4> magic{};
    if (input.ReadAt(0, magic.data(), magic.size()) != magic.size() ||
        !realmedia::StartsRawAudio(
            std::string_view(reinterpret_cast<const char*>(magic.data()), magic.size()))) {
        return false; // most files: no need to read more
    }
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(input.Size(), 1 << 16)),
                     '\0');
    head.resize(input.ReadAt(0, reinterpret_cast<std::uint8_t*>(head.data()), head.size()));
    result.rawAudio = realmedia::DecodeRawAudio(head);
    result.beginsWithRmf = true; // read as what it is: no warning
    return true;
}

} // namespace

void RunAnalysisMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                     FileResult& result) {
    if (options.format == Format::Json && ReadRawAudio(input, result)) {
        return; // nothing to analyse: the JSON shows its header
    }
    const realmedia::ScanParams params = ReadHeaderPart(file, input, options, result);
    Analyse(input, params, options, result);
}

} // namespace report
