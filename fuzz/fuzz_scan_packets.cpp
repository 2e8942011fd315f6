// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, scanned as the packets of a RealMedia file with the parameters its own header gives
// (whatever part of them the header read filled before an error), for 1- and 2-second windows,
// with every stream measured in the same walk, and measured again on the file's packet walk:
// alone, and with the frames and the buffer riding on it (streams 0 and 1 taken for RealVideo),
// which must agree.
#include "analysis/ScanPackets.h"
#include "frames/FrameWalk.h"
#include "fuzz/FuzzInput.h"
#include "measure/FileMeasure.h"
#include "measure/StreamMeasure.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Does nothing with the results but check the order in which the scan promises them.
class CheckingSink : public analysis::ScanSink {
public:
    explicit CheckingSink(measure::StreamMeasurer& measurer) : m_measurer(measurer) {}

    void PacketSeen(const realmedia::PacketHead& head) override { m_measurer.Add(head); }
    void WindowClosed(const analysis::WindowLine& window) override {
        if (m_finished || window.barNumber != m_nextBar) {
            __builtin_trap();
        }
        ++m_nextBar;
    }
    bool PacketRead(std::int32_t packetsRead, std::int32_t packetCount) override {
        if (m_finished || packetsRead != m_packetsRead + 1 || packetsRead > packetCount) {
            __builtin_trap();
        }
        m_packetsRead = packetsRead;
        return true;
    }
    void Finished(std::optional<std::int32_t> minBitrate,
                  std::optional<std::int32_t> maxBitrate) override {
        // Both are given exactly when a window was listed, the smaller first.
        if (m_finished || minBitrate.has_value() != (m_nextBar > 1) ||
            maxBitrate.has_value() != (m_nextBar > 1) ||
            (minBitrate && *minBitrate > *maxBitrate)) {
            __builtin_trap();
        }
        m_finished = true;
    }

private:
    measure::StreamMeasurer& m_measurer;
    std::int32_t m_packetsRead = 0;
    std::int32_t m_nextBar = 1;
    bool m_finished = false;
};

// What the figures promise whatever the packets were.
void CheckFigures(const measure::StreamMeasurer& measurer) {
    std::int16_t previous = 0;
    bool first = true;
    for (const measure::StreamFigures& s : measurer.Streams()) {
        if ((!first && s.number <= previous) || s.packets < 1 || s.keyframes > s.packets ||
            s.bytes > static_cast<std::uint64_t>(s.packets) * 65535 || s.payloadBytes > s.bytes ||
            (s.keyframeIntervals.has_value() && s.keyframes < 2) || (s.bitrate && *s.bitrate < 0) ||
            (s.peakBitrate && *s.peakBitrate < 0) ||
            (s.keyframeIntervals &&
             (s.keyframeIntervals->min > s.keyframeIntervals->max ||
              s.keyframeIntervals->avg < static_cast<double>(s.keyframeIntervals->min) ||
              s.keyframeIntervals->avg > static_cast<double>(s.keyframeIntervals->max) ||
              s.keyframeIntervals->min <= 0))) {
            __builtin_trap();
        }
        previous = s.number;
        first = false;
    }
}

struct Walked {
    measure::FileFigures figures;
    std::vector<frames::StreamFrames> frames;
    frames::BufferFigures buffer;
    bool operator==(const Walked&) const = default;
};

std::optional<Walked> WalkWithFrames(const realmedia::Input& input) {
    std::vector<realmedia::MdprHeader> streams(2);
    for (std::int16_t k = 0; k < 2; ++k) {
        streams[static_cast<std::size_t>(k)].streamNumber = k;
        streams[static_cast<std::size_t>(k)].mimeType = "video/x-pn-realvideo";
    }
    frames::FrameWalk walk(streams, 28800, 2000);
    try {
        Walked walked;
        walked.figures = measure::MeasureFileWith(input, 1000, {}, nullptr, walk);
        walked.frames = walk.Finish();
        walked.buffer = walk.Buffer().Figures();
        return walked;
    } catch (const realmedia::Error&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const realmedia::Input input = fuzz::InputOf(data, size);
    std::string report;
    realmedia::ScanParams params;
    try {
        realmedia::ReadHeader(input, 1, report, params);
    } catch (const realmedia::Error&) {
        // Scan with what the read stored before it failed: the scan must cope with any values.
    }
    for (const std::int16_t windowSize : {std::int16_t{1}, std::int16_t{2}}) {
        measure::StreamMeasurer measurer(windowSize * 1000);
        CheckingSink sink(measurer);
        try {
            analysis::ScanPackets(input, windowSize, params, sink);
        } catch (const realmedia::Error&) {
        }
        CheckFigures(measurer);
    }
    std::optional<measure::FileFigures> alone;
    try {
        const measure::FileFigures figures = measure::MeasureFile(input, 1000, {});
        std::int64_t packets = 0;
        for (const measure::StreamFigures& s : figures.streams) {
            packets += s.packets;
        }
        if (packets != figures.end.packets || figures.gaps.size() > measure::kListedGaps ||
            static_cast<std::int64_t>(figures.gaps.size()) > figures.gapsCount) {
            __builtin_trap();
        }
        for (const measure::Gap& gap : figures.gaps) {
            if (gap.from >= gap.to || gap.to > size) {
                __builtin_trap();
            }
        }
        alone = figures;
    } catch (const realmedia::Error&) {
    }
    const std::optional<Walked> walked = WalkWithFrames(input);
    if (walked.has_value() != alone.has_value() || (walked && walked->figures != *alone)) {
        __builtin_trap();
    }
    return 0;
}
