// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Histogram.h"
#include "analysis/ScanPackets.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Where and why the analysis's walk stopped short of the packets the file holds. That walk
// follows the heads one by one from the first and ends at the first it cannot follow, at the end
// of the file, or at the count the header announces; the file's packet walk (realmedia/DataWalk,
// as the check counts) resyncs past damage and goes on to the end of the data.
struct ScanStop {
    enum class Reason {
        Damaged, // a head the walk cannot follow, or that is no sound packet's
        Cut,     // the file ends inside a packet or a head
        Count,   // the announced count is reached, yet more packets follow; or the data section
                 // holds fewer packets than announced, and no damage or cut explains it
    };
    Reason reason = Reason::Damaged;
    std::uint64_t offset = 0;      // where the analysis stopped: a head, or the end it reached
    std::int64_t packetsAfter = 0; // the file's sound packets from offset on
    std::int64_t packetsFound = 0; // the file's sound packets in all, as the check counts them
    // Damaged: the head it could not follow is a further DATA chunk of a chain, whose packets
    // the file's walk reads on with, not damage in the data.
    bool atChainedChunk = false;
};

// "damaged", "cut", "count".
std::string_view ReasonName(ScanStop::Reason reason);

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
    // Set when the scan ran to its end short of the file's packets; none when it walked them
    // all, and when nothing was scanned or the observer stopped the scan.
    std::optional<ScanStop> stopped;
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
    // A walk of the caller's over the same file for the scan to ride on (the file's packet walk
    // of the measurement, say), so that the file is walked once: called once, when a scan is
    // due, with the scanner to feed the heads it wants (PacketScanner::Wants); the scan then
    // walks on alone from where the two walks part.
    std::function<void(PacketScanner&)> alongside;
};

// Where the analysis's scan of the input stopped short of the packets the file holds, given how
// far the scan walked; none when it walked them all. Reads the file again only when the scan
// ended short of the announced count or a sound packet head follows where it ended.
std::optional<ScanStop> FindScanStop(const realmedia::Input& input,
                                     const realmedia::ScanParams& params, const ScanExtent& extent);

// Runs the analysis of the input with the values its header gave. Errors are
// realmedia::Error, in the order the Analyse action meets them: a negative window size, then
// (only when a scan is due) the scale's overflow and division errors, then those of the scan.
Analysis RunAnalysis(const realmedia::Input& input, const realmedia::ScanParams& params,
                     const AnalysisRequest& request);

// RunAnalysis with the file opened by open only when the scan starts reading (see OpenInput):
// without a scan due, or after an error before it, it is not opened at all.
Analysis RunAnalysis(const OpenInput& open, const realmedia::ScanParams& params,
                     const AnalysisRequest& request);

} // namespace analysis
