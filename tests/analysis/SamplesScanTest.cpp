// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanPackets.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"
#include "tests/analysis/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using analysis_test::RecordingSink;

bool HaveSamples() {
    return fs::is_directory(KORVANE_SAMPLES_DIR);
}

// Every sample: the header read and the scan end in windows or in a clean error.
TEST(ScanPacketsSamples, EverySampleScansOrFailsCleanly) {
    ASSERT_TRUE(HaveSamples()) << KORVANE_SAMPLES_DIR;
    int scanned = 0;
    for (const auto& entry : fs::directory_iterator(KORVANE_SAMPLES_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || ext == ".txt" || ext == ".md") {
            continue;
        }
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        realmedia::ScanParams params;
        std::string report;
        try {
            realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);
        } catch (const realmedia::Error&) {
            continue; // not a RealMedia file the header reading accepts
        }
        RecordingSink sink;
        try {
            analysis::ScanPackets(realmedia::Input::Open(path), 1, params, sink);
            ASSERT_TRUE(sink.finished);
            ++scanned;
        } catch (const realmedia::Error& e) {
            EXPECT_FALSE(sink.finished) << e.what();
        }
        for (std::size_t i = 0; i < sink.windows.size(); ++i) {
            EXPECT_EQ(sink.windows[i].line.barNumber, static_cast<std::int32_t>(i + 1));
        }
        for (std::size_t i = 0; i < sink.reads.size(); ++i) {
            EXPECT_EQ(sink.reads[i].first, static_cast<std::int32_t>(i + 1));
            EXPECT_EQ(sink.reads[i].second, params.packetCount);
        }
    }
    EXPECT_GT(scanned, 0);
}

// A file written by ffmpeg: RealVideo 2 at 25 frames per second for 10 s, each frame split over
// packets of one timestamp, with AC-3 audio between them.
TEST(ScanPacketsSamples, FfmpegFileAgreesWithItsOwnPackets) {
    ASSERT_TRUE(HaveSamples()) << KORVANE_SAMPLES_DIR;
    const std::string path = std::string(KORVANE_SAMPLES_DIR) + "/ffmpeg_rv20_ac3_10s.rm";
    realmedia::ScanParams params;
    std::string report;
    realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, params);

    // The file's own video packets: bytes per timestamp, walking the packet lengths.
    const std::string bytes = rmwriter::ReadFileBytes(path);
    const auto be = [&bytes](std::size_t at, int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
        }
        return v;
    };
    std::map<std::int32_t, std::int64_t> frameBytes;
    std::size_t pos = static_cast<std::size_t>(params.firstPacketPos - 1);
    for (std::int32_t n = 0; n < params.packetCount && pos + 12 <= bytes.size(); ++n) {
        const std::uint32_t length = be(pos + 2, 2);
        if (static_cast<std::int16_t>(be(pos + 4, 2)) == params.videoStream) {
            frameBytes[static_cast<std::int32_t>(be(pos + 6, 4))] += length;
        }
        pos += length;
    }
    ASSERT_EQ(frameBytes.size(), 250u);
    std::int32_t expectedTime = 0;
    for (const auto& [time, size] : frameBytes) {
        ASSERT_EQ(time, expectedTime);
        expectedTime += 40;
    }

    RecordingSink sink;
    analysis::ScanPackets(realmedia::Input::Open(path), 1, params, sink);
    // Frames 0 to 9960: nine windows closed, the tenth still open at the end.
    ASSERT_EQ(sink.windows.size(), 9u);
    for (std::int32_t k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        // Window k holds the frames after the one that closed window k - 1, up to the first
        // frame past k seconds.
        const std::int32_t from = k == 1 ? 0 : 1000 * (k - 1) + 80;
        const std::int32_t to = 1000 * k + 40;
        std::int64_t windowBytes = 0;
        std::int32_t frames = 0;
        for (const auto& [time, size] : frameBytes) {
            if (time >= from && time <= to) {
                windowBytes += size;
                ++frames;
            }
        }
        const analysis::WindowLine& w = sink.windows[static_cast<std::size_t>(k - 1)].line;
        EXPECT_EQ(w.frameCount, frames);
        EXPECT_EQ(w.frameCount, k == 1 ? 27 : 25);
        EXPECT_EQ(w.itemData, windowBytes * 8);
    }
    ASSERT_FALSE(sink.reads.empty());
    EXPECT_EQ(sink.reads.back(), std::make_pair(params.packetCount, params.packetCount));
}

} // namespace
