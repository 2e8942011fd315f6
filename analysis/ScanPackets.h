// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Histogram.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace analysis {

// One closed window, as the list line and the histogram bar need it.
struct WindowLine {
    std::string text;          // "Time :  ...\tBitrate :  ...  Bits/s\t Nbr packet :  ..."
    float bitrate = 0;         // bits per second, single precision
    std::int32_t itemData = 0; // bitrate rounded half to even: the list line's item data
    std::int32_t barNumber = 0;
    std::int32_t frameCount = 0;
};

// What the scan tells its caller. The windows add list lines, draw bars and keep the progress
// label; the command-line tool collects the lines.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // The histogram's scale, set before the scan starts (by RunAnalysis, not by the scan).
    virtual void Scaled(const HistogramScale& /*scale*/) {}
    // The list and the histogram are to be emptied; comes before the file is opened.
    virtual void Cleared() {}
    virtual void WindowClosed(const WindowLine& /*window*/) {}
    // After every packet counted; returning false stops the scan there (the program is closing).
    virtual bool PacketRead(std::int32_t /*packetsRead*/, std::int32_t /*packetCount*/) {
        return true;
    }
    // Every packet head walked, of any stream, before PacketRead counts it; for measurements
    // that share the walk.
    virtual void PacketSeen(const realmedia::PacketHead& /*head*/) {}
    // False for a sink that needs neither PacketSeen nor PacketRead: the scan then makes no call
    // per packet. Either way a stop request of the process (StopRequested, looked at every 1024
    // packets) stops it. Asked once, before the walk.
    virtual bool FollowsPackets() const { return true; }
    // The smallest and largest bitrate of the listed windows (their item data); none when no
    // window was listed. Not called when PacketRead stopped the scan.
    virtual void Finished(std::optional<std::int32_t> /*minBitrate*/,
                          std::optional<std::int32_t> /*maxBitrate*/) {}
};

// How far a scan walked.
struct ScanExtent {
    std::int32_t packetsRead = 0; // packets counted, the one the scan was stopped at included
    std::uint64_t end = 0;        // the offset after the last packet walked, else the first's
};

// The window length in milliseconds the scan takes for windowSize seconds; a window of 0, of
// less, or of more than 32 seconds is refused here, as the scan refuses it.
std::int16_t WindowMs(std::int16_t windowSize);

// Walks the packets from params.firstPacketPos, sums the video frames into windows of
// windowSize seconds and reports each closed window. The last, still open window is not listed.
ScanExtent ScanPackets(const std::string& path, std::int16_t windowSize,
                       const realmedia::ScanParams& params, ScanSink& sink);

// "Progress :  " + packetsRead / packetCount x 100 to two decimals + " %".
std::string ScanProgressText(std::int32_t packetsRead, std::int32_t packetCount,
                             std::string_view decimalSeparator);

// The window size typed into the settings box, in seconds; a negative size is refused here.
std::int16_t WindowSizeFromText(std::string_view text, std::string_view decimalSeparator);

} // namespace analysis
