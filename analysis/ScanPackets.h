// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Histogram.h"
#include "analysis/StopRequest.h"
#include "realmedia/Checked.h"
#include "realmedia/Input.h"
#include "realmedia/PacketHead.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <functional>
#include <memory>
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

// Sums the video packets of the scan into frames (the packets of one timestamp) and the frames
// into windows, and hands each window a frame passes the end of to the sink. Here for the scan's
// inline step; VideoPacket runs for every video packet.
class WindowCollector {
public:
    WindowCollector(std::int16_t windowMs, ScanSink& sink)
        : m_windowMs(windowMs), m_windowEnd(windowMs), m_sink(sink) {}

    void VideoPacket(std::int32_t timestamp, std::int32_t packetSize) {
        if (timestamp == m_frameTime) {
            m_frameBytes = realmedia::CheckedAdd(m_frameBytes, packetSize,
                                                 "more bytes in one frame than 32 bits hold");
            return;
        }
        // A new timestamp completes the frame before it; that frame closes the window it
        // passes the end of, and is counted in it.
        m_windowBytes = realmedia::CheckedAdd(m_windowBytes, m_frameBytes,
                                              "more bytes in one window than 32 bits hold");
        m_frameCount = realmedia::CheckedAdd(m_frameCount, 1, "too many frames in one window");
        if (m_frameTime > m_windowEnd) {
            CloseWindow();
        }
        m_frameBytes = packetSize;
        m_frameTime = timestamp;
    }

    void Finish() {
        if (m_listed) {
            m_sink.Finished(m_minBitrate, m_maxBitrate);
        } else {
            m_sink.Finished(std::nullopt, std::nullopt);
        }
    }

private:
    // The frame before passed the end of the window: the window closes and is listed.
    void CloseWindow();

    const std::int16_t m_windowMs;
    std::int32_t m_windowEnd;
    std::int32_t m_frameTime = 0;
    std::int32_t m_frameBytes = 0;
    std::int32_t m_windowBytes = 0;
    std::int32_t m_frameCount = 0;
    std::int32_t m_barNumber = 1;
    std::int32_t m_minBitrate = 999999999;
    std::int32_t m_maxBitrate = 0;
    bool m_listed = false;
    WindowLine m_line;
    ScanSink& m_sink;
};

// The scan head by head. ScanPackets walks the file into it. A caller whose own walk over the
// same file meets the same heads (the file's packet walk of the measurement) feeds it the heads
// it wants, so that the file is walked once, and Finish walks on alone from wherever the two
// walks part: the scan sees exactly the heads its own walk would.
class PacketScanner {
public:
    // Checks the window size (WindowMs) and empties the sink's list (Cleared).
    PacketScanner(std::int16_t windowSize, const realmedia::ScanParams& params, ScanSink& sink);
    ~PacketScanner();
    PacketScanner(const PacketScanner&) = delete;
    PacketScanner& operator=(const PacketScanner&) = delete;

    // Whether the head at offset is the one the scan takes next. Inline: a feeding walk asks it
    // for every packet.
    bool Wants(std::uint64_t offset) const { return m_feeding && offset == m_next; }
    // Takes the head it wants (one with a positive packetSize). Inline: a feeding walk calls it
    // for every packet.
    [[gnu::always_inline]] void Feed(const realmedia::PacketHead& head);
    // Walks the input on alone from the head it wants next, up to the count, and reports
    // the finished list; returns how far the scan walked.
    ScanExtent Finish(const realmedia::Input& input);

private:
    // Counts one head; false when the scan is to stop there.
    bool Take(const realmedia::PacketHead& head, std::int32_t packetsRead);

    const realmedia::ScanParams& m_params;
    ScanSink& m_sink;
    WindowCollector m_windows;
    bool m_follows;           // the sink follows every packet
    bool m_feeding = false;   // a head may still be fed
    bool m_stopped = false;   // the sink or a stop request ended the scan
    std::uint64_t m_next = 0; // the offset of the head it takes next
    ScanExtent m_extent;
};

// Inline, into Feed, which a feeding walk calls for every packet, and into the walk of Finish.
[[gnu::always_inline]] inline bool PacketScanner::Take(const realmedia::PacketHead& head,
                                                       std::int32_t packetsRead) {
    if (m_follows) {
        m_sink.PacketSeen(head);
    }
    m_extent.packetsRead = packetsRead;
    m_extent.end = head.offset + static_cast<std::uint64_t>(head.packetSize);
    if (head.stream == m_params.videoStream) {
        m_windows.VideoPacket(head.timestamp, head.packetSize);
    }
    if (m_follows && !m_sink.PacketRead(packetsRead, m_params.packetCount)) {
        return false;
    }
    // A stop request of the process is seen within a thousand packets, a fraction of a
    // millisecond, whatever the sink.
    return packetsRead % 1024 != 0 || StopRequested() == 0;
}

inline void PacketScanner::Feed(const realmedia::PacketHead& head) {
    const std::int32_t packetsRead = m_extent.packetsRead + 1;
    m_stopped = !Take(head, packetsRead);
    m_next = m_extent.end;
    m_feeding = !m_stopped && packetsRead < m_params.packetCount;
}

// Walks the packets from params.firstPacketPos, sums the video frames into windows of
// windowSize seconds and reports each closed window. The last, still open window is not listed.
ScanExtent ScanPackets(const realmedia::Input& input, std::int16_t windowSize,
                       const realmedia::ScanParams& params, ScanSink& sink);

// Gives the input the scan reads, opening it at the first call: the window's Analyse action
// opens its file only once the scan starts reading, after the window size is checked and the
// list is cleared, so that a file that cannot be opened leaves the window as a failed read does.
// Every later call gives the same input.
using OpenInput = std::function<const realmedia::Input&()>;

// ScanPackets with the input given by open, after the checks and the list's clearing.
ScanExtent ScanPackets(const OpenInput& open, std::int16_t windowSize,
                       const realmedia::ScanParams& params, ScanSink& sink);

// "Progress :  " + packetsRead / packetCount x 100 to two decimals + " %".
std::string ScanProgressText(std::int32_t packetsRead, std::int32_t packetCount,
                             std::string_view decimalSeparator);

// The window size typed into the settings box, in seconds; a negative size is refused here.
std::int16_t WindowSizeFromText(std::string_view text, std::string_view decimalSeparator);

} // namespace analysis
