// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanPackets.h"

#include "analysis/StopRequest.h"

#include "realmedia/Checked.h"
#include "realmedia/ClockText.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/NumberText.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>

namespace analysis {

using realmedia::CheckedAdd;
using realmedia::CheckedMul;
using realmedia::Error;
using realmedia::ErrorKind;

namespace {

using namespace std::string_view_literals;

} // namespace

void WindowCollector::CloseWindow() {
    // 268435455 bytes give 2147483640 bits, the largest multiple of 8 that fits 32 bits.
    const std::int32_t bits =
        CheckedMul<std::int32_t>(m_windowBytes, 8, "more than 268435455 bytes in one window");
    // The nominal window length, not the time the frames actually cover.
    const auto bitrate = static_cast<float>(bits / (m_windowMs / 1000.0));
    // One line object for the whole scan, so that its text keeps its room: a long recording
    // lists a line every window.
    WindowLine& line = m_line;
    // The line is refilled for the next window, so a sink that wants to keep its text must copy it
    // during WindowClosed, as CollectingSink does.
    line.bitrate = bitrate;
    line.itemData =
        realmedia::RoundToInteger<std::int32_t>(bitrate, "window bitrate beyond 32 bits");
    line.barNumber = m_barNumber;
    line.frameCount = m_frameCount;
    line.text.clear();
    line.text.append("Time :  "sv);
    realmedia::AppendClock(line.text, m_windowEnd);
    line.text.append("\tBitrate :  "sv);
    realmedia::AppendDecimal(line.text, line.itemData);
    line.text.append("  Bits/s\t Nbr packet :  "sv);
    realmedia::AppendDecimal(line.text, m_frameCount);
    m_sink.WindowClosed(line);
    // Counted up only after the sink has seen the line, which therefore carries this window's own
    // number.
    m_barNumber = CheckedAdd(m_barNumber, 1, "too many windows");
    // The comparison uses the unrounded rate, but the extreme kept is the rounded value the line
    // shows.
    if (static_cast<double>(bitrate) > m_maxBitrate) {
        m_maxBitrate = line.itemData;
    }
    if (static_cast<double>(bitrate) < m_minBitrate) {
        m_minBitrate = line.itemData;
    }
    m_listed = true;
    // The end moves by whole windows in integer milliseconds, so no rounding error builds up over
    // a long scan.
    m_windowEnd = CheckedAdd<std::int32_t>(m_windowEnd, m_windowMs, "window end beyond 32 bits");
    m_frameCount = 0;
    m_windowBytes = 0;
}

std::int16_t WindowMs(std::int16_t windowSize) {
    // The 16-bit product is checked before the sign, so -5 gets the negative-size error while -33
    // already fails as an overflow.
    const auto windowMs =
        CheckedMul<std::int16_t>(windowSize, 1000, "the window size must be 32 seconds or less");
    if (windowMs == 0) {
        throw Error(ErrorKind::DivisionByZero, "the window size must not be 0");
    }
    if (windowMs < 0) {
        throw Error(ErrorKind::InvalidArgument, "the window size must not be negative");
    }
    return windowMs;
}

PacketScanner::PacketScanner(std::int16_t windowSize, const realmedia::ScanParams& params,
                             ScanSink& sink)
    : m_params(params), m_sink(sink), m_windows(WindowMs(windowSize), sink) {
    sink.Cleared();
    m_follows = sink.FollowsPackets();
    // firstPacketPos counts from 1 and the extent from 0: position 1001 becomes offset 1000. A
    // position of 0 or less is held at 0.
    m_extent.end = static_cast<std::uint64_t>(std::max<std::int64_t>(params.firstPacketPos - 1, 0));
    m_next = m_extent.end;
    m_feeding = params.firstPacketPos >= 1 && params.packetCount > 0;
}

PacketScanner::~PacketScanner() = default;

// Completes the scan after any heads fed from another walk. When those already cover the announced
// count, the input is not read at all.
ScanExtent PacketScanner::Finish(const realmedia::Input& input) {
    const std::int32_t before = m_extent.packetsRead;
    m_feeding = false;
    if (!m_stopped && m_params.firstPacketPos >= 1 && before < m_params.packetCount) {
        // The rest of the count, numbered on from the heads fed.
        realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
        // The walk takes a 1-based position, hence m_next + 1. With 40 of 100 heads fed, it is
        // asked for 60, and its head n is taken as number 40 + n.
        m_stopped = !realmedia::WalkPacketHeads(
            file, static_cast<std::int64_t>(m_next) + 1, m_params.packetCount - before,
            [&](const realmedia::PacketHead& head, std::int32_t n) {
                return Take(head, before + n);
            });
    }
    // A stopped scan skips the collector's finish and just returns how far it got.
    if (!m_stopped) {
        m_windows.Finish();
    }
    return m_extent;
}

ScanExtent ScanPackets(const realmedia::Input& input, std::int16_t windowSize,
                       const realmedia::ScanParams& params, ScanSink& sink) {
    PacketScanner scanner(windowSize, params, sink);
    return scanner.Finish(input);
}

ScanExtent ScanPackets(const OpenInput& open, std::int16_t windowSize,
                       const realmedia::ScanParams& params, ScanSink& sink) {
    PacketScanner scanner(windowSize, params, sink);
    // The scanner is built first, so a bad window size is reported before open is called.
    return scanner.Finish(open());
}

std::string ScanProgressText(std::int32_t packetsRead, std::int32_t packetCount,
                             std::string_view decimalSeparator) {
    // Divides by the count itself, unlike PercentProgressText: 50 of 200 packets is 25 %.
    const double percent = static_cast<double>(packetsRead) / packetCount * 100;
    return "Progress :  " +
           realmedia::DoubleText(realmedia::RoundHalfEven(percent, 2), decimalSeparator) + " %";
}

std::int16_t WindowSizeFromText(std::string_view text, std::string_view decimalSeparator) {
    const std::int16_t seconds = realmedia::ParseInt16(text, decimalSeparator, "the window size");
    // Only the sign is checked here; 0 and sizes above 32 pass and are refused by WindowMs when a
    // scan is set up.
    if (seconds < 0) {
        throw Error(ErrorKind::InvalidArgument, "the window size must not be negative");
    }
    return seconds;
}

} // namespace analysis
