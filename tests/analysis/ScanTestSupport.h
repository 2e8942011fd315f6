// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/ScanPackets.h"
#include "realmedia/Records.h"
#include "rmwriter/RmWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the scan tests share: a sink that records every call in order, and packet fixtures.
namespace analysis_test {

class RecordingSink : public analysis::ScanSink {
public:
    struct Closed {
        analysis::WindowLine line;
        std::int32_t packetsReadBefore = 0; // PacketRead calls seen when the window closed
    };

    void Cleared() override {
        ++cleared;
        events.push_back("cleared");
    }
    void WindowClosed(const analysis::WindowLine& window) override {
        windows.push_back({window, static_cast<std::int32_t>(reads.size())});
        events.push_back("window");
    }
    bool PacketRead(std::int32_t packetsRead, std::int32_t packetCount) override {
        reads.emplace_back(packetsRead, packetCount);
        events.push_back("read");
        return stopAt < 0 || packetsRead < stopAt;
    }
    void Finished(std::optional<std::int32_t> minBitrate,
                  std::optional<std::int32_t> maxBitrate) override {
        finished.emplace(minBitrate, maxBitrate);
        events.push_back("finished");
    }
    bool FollowsPackets() const override { return follows; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Closed& c : windows) {
            texts.push_back(c.line.text);
        }
        return texts;
    }
    std::vector<std::int32_t> FrameCounts() const {
        std::vector<std::int32_t> counts;
        for (const Closed& c : windows) {
            counts.push_back(c.line.frameCount);
        }
        return counts;
    }

    int cleared = 0;
    std::vector<Closed> windows;
    std::vector<std::pair<std::int32_t, std::int32_t>> reads;
    std::optional<std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>> finished;
    std::vector<std::string> events;
    std::int32_t stopAt = -1;    // PacketRead answers false once this many packets were read
    bool follows = true;         // false: the scan calls neither PacketSeen nor PacketRead
    analysis::ScanExtent extent; // what ScanBuilt's scan returned
};

inline constexpr std::int32_t kVideo = 1;
inline constexpr std::int32_t kAudio = 0;

// One video packet per frame of `bytes` bytes in all (its 12-byte header included), every
// stepMs from first to last inclusive.
inline std::vector<rmwriter::Packet> Frames(std::int32_t first, std::int32_t last,
                                            std::int32_t stepMs, std::int32_t bytes = 1000) {
    std::vector<rmwriter::Packet> packets;
    for (std::int32_t t = first; t <= last; t += stepMs) {
        packets.push_back({kVideo, t, bytes - 12, std::nullopt, 0, std::nullopt});
    }
    return packets;
}

inline rmwriter::RmBuilder VideoFile(std::vector<rmwriter::Packet> packets) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.packets = std::move(packets);
    return b;
}

// The values the header reading hands to the scan for a builder's file: the first packet lies
// right after the 18-byte DATA chunk header.
inline realmedia::ScanParams ParamsOf(const std::string& bytes, std::int32_t packetCount) {
    realmedia::ScanParams params;
    params.firstPacketPos = static_cast<std::int32_t>(bytes.find("DATA")) + 18 + 1;
    params.videoStream = static_cast<std::int16_t>(kVideo);
    params.packetCount = packetCount;
    params.videoAvgBitrate = 305900;
    params.durationMs = 61000;
    return params;
}

// Writes the builder's file and scans it; adjust may change the parameters first.
template <typename Adjust>
RecordingSink ScanBuilt(const rmwriter::RmBuilder& b, std::int16_t windowSize, Adjust adjust,
                        std::int32_t stopAt = -1, bool follows = true) {
    rmwriter::TempDir dir;
    const std::string bytes = b.Build();
    const auto path = dir / "clip.rm";
    rmwriter::WriteFileBytes(path, bytes);
    realmedia::ScanParams params = ParamsOf(bytes, static_cast<std::int32_t>(b.packets.size()));
    adjust(params);
    RecordingSink sink;
    sink.stopAt = stopAt;
    sink.follows = follows;
    sink.extent =
        analysis::ScanPackets(realmedia::Input::Open(path.string()), windowSize, params, sink);
    return sink;
}

inline RecordingSink ScanBuilt(const rmwriter::RmBuilder& b, std::int16_t windowSize = 1) {
    return ScanBuilt(b, windowSize, [](realmedia::ScanParams&) {});
}

} // namespace analysis_test
