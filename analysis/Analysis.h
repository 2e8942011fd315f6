// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Histogram.h"
#include "analysis/ScanPackets.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One analysis of a file, as the Analyse action runs it: the window size and the histogram scale
// are checked, the packets are scanned, and the listed windows with their smallest, largest and
// average bitrate are collected. The main window, korvane-report, the plot and the benchmarks
// all run it through here.
namespace analysis {

// One listed window, as numbers.
struct ListedWindow {
    std::int32_t endMs = 0;   // the window's ordinal x its length, as its list line's time says
    std::int32_t bitrate = 0; // the list line's item data
    std::int32_t frames = 0;
};

struct Analysis {
    std::int16_t windowSeconds = 0;
    // False when the header announces no video bitrate: then nothing is checked past the
    // window size, nothing is scanned, and the rest stays empty.
    bool scanned = false;
    // False when the observer stopped the scan: the windows are those listed until then.
    bool finished = false;
    HistogramScale scale;
    std::vector<ListedWindow> windows;
    std::vector<std::string> listLines; // the lines' texts, when asked for
    // How far the scan walked the packets (see ScanExtent); 0 and 0 when nothing was scanned.
    std::int32_t packetsRead = 0;
    std::uint64_t packetsEnd = 0;
    // None when no window was listed.
    std::optional<std::int32_t> minBitrate;
    std::optional<std::int32_t> maxBitrate;
    std::optional<std::int64_t> avgBitrate; // AverageBitrate of the listed windows

    // The item data of the list, in order.
    std::vector<std::int32_t> Bitrates() const;
};

struct AnalysisRequest {
    std::int16_t windowSeconds = 1;
    bool keepListLines = false;
    // Sees the scan as it runs, after the analysis has taken what it collects: the window
    // draws its bars and gives the event loop its turns here; its PacketRead may stop the scan.
    ScanSink* observer = nullptr;
};

// Runs the analysis of the file at path with the values its header gave. Errors are
// realmedia::Error, in the order the Analyse action meets them: a negative window size, then
// (only when a scan is due) the scale's overflow and division errors, then those of the scan.
Analysis RunAnalysis(const std::string& path, const realmedia::ScanParams& params,
                     const AnalysisRequest& request);

} // namespace analysis
