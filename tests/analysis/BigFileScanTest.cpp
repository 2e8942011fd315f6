// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanPackets.h"
#include "realmedia/Error.h"
#include "tests/analysis/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

// Packets whose sizes reach hundreds of megabytes or past 2 GiB. The scan never reads payloads,
// so the files are sparse: only the packet heads hold bytes, the holes cost no disk space.
namespace {

using analysis::ScanPackets;
using analysis_test::kAudio;
using analysis_test::kVideo;
using analysis_test::RecordingSink;

struct Head {
    std::int32_t stream;
    std::int32_t timestamp;
    std::int32_t size;
};

std::vector<Head> SmallFrames(std::int32_t first, std::int32_t last) {
    std::vector<Head> heads;
    for (std::int32_t t = first; t <= last; t += 40) {
        heads.push_back({kVideo, t, 1000});
    }
    return heads;
}

// Writes the heads one after another, each at the distance its size gives, from offset 0. The
// file ends 12 bytes into the last packet. False when the file system refuses the file.
bool WriteSparse(const std::filesystem::path& path, const std::vector<Head>& heads) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    for (const Head& h : heads) {
        rmwriter::ByteWriter w;
        w.BE32(h.size).BE16(h.stream).BE32(h.timestamp).U8(0).U8(0);
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(w.Bytes().data(), static_cast<std::streamsize>(w.Size()));
        end = offset + w.Size();
        offset += static_cast<std::uint64_t>(h.size);
    }
    out.close();
    if (!out) {
        return false;
    }
    std::error_code error;
    std::filesystem::resize_file(path, end, error);
    return !error && std::filesystem::file_size(path, error) == end;
}

realmedia::ScanParams ParamsFor(const std::vector<Head>& heads) {
    realmedia::ScanParams params;
    params.firstPacketPos = 1;
    params.videoStream = static_cast<std::int16_t>(kVideo);
    params.packetCount = static_cast<std::int32_t>(heads.size());
    return params;
}

// The second window holds frames of 1000 + big + 1000 bytes, closed by the frame at 2080.
std::vector<Head> BigSecondWindow(std::int32_t big) {
    std::vector<Head> heads = SmallFrames(0, 1080);
    heads.push_back({kVideo, 1500, big});
    heads.push_back({kVideo, 2040, 1000});
    heads.push_back({kVideo, 2080, 1000});
    heads.push_back({kVideo, 2120, 1000});
    return heads;
}

TEST(ScanPacketsBigFiles, WindowBytesTimesEight) {
    struct Case {
        const char* name;
        std::int32_t windowBytes; // of the second window
        std::optional<std::int32_t> itemData;
    };
    const Case cases[] = {
        {"200000000 bytes fit", 200000000, 1600000000},
        {"the largest bitrate a float holds below 2^31", 268435440, 2147483520},
        {"268435455 bytes fit, but their bitrate rounds to 2^31", 268435455, std::nullopt},
        {"268435456 bytes are more than 32 bits of bits", 268435456, std::nullopt},
        {"far above", 1000000000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmwriter::TempDir dir;
        const auto heads = BigSecondWindow(c.windowBytes - 2000);
        const auto path = dir / "big.rm";
        if (!WriteSparse(path, heads)) {
            GTEST_SKIP() << "the file system refuses a sparse file";
        }
        RecordingSink sink;
        try {
            ScanPackets(realmedia::Input::Open(path.string()), 1, ParamsFor(heads), sink);
            ASSERT_TRUE(c.itemData) << "no overflow error";
            ASSERT_EQ(sink.windows.size(), 2u);
            EXPECT_EQ(sink.windows[1].line.itemData, *c.itemData);
            EXPECT_EQ(sink.windows[1].line.frameCount, 3);
        } catch (const realmedia::Error& e) {
            ASSERT_FALSE(c.itemData) << e.what();
            EXPECT_EQ(e.Kind(), realmedia::ErrorKind::Overflow) << e.what();
            // The line of the first window was already handed over and stays.
            ASSERT_EQ(sink.windows.size(), 1u);
            EXPECT_EQ(sink.windows[0].line.itemData, 216000);
            EXPECT_FALSE(sink.finished);
        }
    }
}

TEST(ScanPacketsBigFiles, WalksPastTwoGibibytes) {
    // Two audio packets of 1.1 GB carry the walk past 2^31 bytes in the middle of the frames.
    std::vector<Head> heads = SmallFrames(0, 1040);
    heads.push_back({kAudio, 1050, 1100000000});
    heads.push_back({kAudio, 1060, 1100000000});
    const auto after = SmallFrames(1080, 2080);
    heads.insert(heads.end(), after.begin(), after.end());

    rmwriter::TempDir dir;
    const auto path = dir / "huge.rm";
    if (!WriteSparse(path, heads)) {
        GTEST_SKIP() << "the file system refuses a sparse file of 2.2 GB";
    }
    ASSERT_GT(std::filesystem::file_size(path), 2147483648u + 26000u);
    RecordingSink sink;
    ScanPackets(realmedia::Input::Open(path.string()), 1, ParamsFor(heads), sink);
    EXPECT_EQ(sink.Texts(),
              (std::vector<std::string>{
                  "Time :  00:00:01.000\tBitrate :  216000  Bits/s\t Nbr packet :  27",
                  "Time :  00:00:02.000\tBitrate :  200000  Bits/s\t Nbr packet :  25"}));
    const auto total = static_cast<std::int32_t>(heads.size());
    ASSERT_FALSE(sink.reads.empty());
    EXPECT_EQ(sink.reads.back(), std::make_pair(total, total));
}

} // namespace
