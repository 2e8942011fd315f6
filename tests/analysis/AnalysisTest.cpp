// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Analysis.h"
#include "realmedia/DataWalk.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"
#include "tests/analysis/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using analysis::Analysis;
using analysis::AnalysisRequest;
using analysis::RunAnalysis;
using analysis_test::Frames;
using analysis_test::ParamsOf;
using analysis_test::RecordingSink;
using analysis_test::VideoFile;
using realmedia::ErrorKind;

// Also records the scale it was given, as the first of its events.
class ScaleRecordingSink : public RecordingSink {
public:
    // Keeps the scale for the height check and puts "scaled" among the events of the base class,
    // so that one list shows the order of the calls.
    void Scaled(const analysis::HistogramScale& s) override {
        scale = s;
        events.push_back("scaled");
    }
    analysis::HistogramScale scale;
};

// A file of the given packets on disk together with the scan parameters taken from the same bytes,
// so that a test can pass both to RunAnalysis and they agree. A test that needs other parameters
// changes a copy and leaves the file alone.
struct Fixture {
    rmwriter::TempDir dir;
    std::string path;
    realmedia::ScanParams params;

    explicit Fixture(const std::vector<rmwriter::Packet>& packets) {
        const rmwriter::RmBuilder b = VideoFile(packets);
        const std::string bytes = b.Build();
        path = (dir / "clip.rm").string();
        rmwriter::WriteFileBytes(path, bytes);
        params = ParamsOf(bytes, static_cast<std::int32_t>(packets.size()));
    }
};

// Frames every 40 ms, of 1000 bytes up to 3040 and of 500 bytes from 3080 to 4080: the fourth
// window of 1 second, and the second of 2 seconds, are lighter.
std::vector<rmwriter::Packet> Packets() {
    // The two runs join without a gap: 3040 is the last heavy frame and 3080 the first light one,
    // 77 and 26 frames. The figures expected of the windows depend on this split.
    std::vector<rmwriter::Packet> packets = Frames(0, 3040, 40);
    const std::vector<rmwriter::Packet> light = Frames(3080, 4080, 40, 500);
    packets.insert(packets.end(), light.begin(), light.end());
    return packets;
}

TEST(RunAnalysis, CollectsTheListedWindowsAndTheirFigures) {
    const Fixture f(Packets());
    struct Case {
        std::int16_t seconds;
        bool keepLines;
        std::vector<std::int32_t> endMs, bitrates, frames;
        std::int32_t min, max;
        std::int64_t avg;
    };
    // The expected counts put the first frame past a boundary into the window it closes: 0 to 1040
    // ms is 27 frames, 27 * 1000 * 8 = 216000 bits/s, then 25 frames a window. The fourth has 25 *
    // 500 * 8 = 100000. Over 2 seconds the first has 52 frames, 52000 * 8 / 2 = 208000, the second
    // 37500 * 8 / 2 = 150000. Both sizes average to 179000. The frame at 4080 is in no listed
    // window: the counts add up to 102 of 103.
    const Case cases[] = {
        {1,
         true,
         {1000, 2000, 3000, 4000},
         {216000, 200000, 200000, 100000},
         {27, 25, 25, 25},
         100000,
         216000,
         179000},
        {2, false, {2000, 4000}, {208000, 150000}, {52, 50}, 150000, 208000, 179000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ScaleRecordingSink observer;
        AnalysisRequest request;
        request.windowSeconds = c.seconds;
        // Off in the second case, where listLines has to stay empty although the observer still
        // gets every window.
        request.keepListLines = c.keepLines;
        request.observer = &observer;
        const Analysis a = RunAnalysis(realmedia::Input::Open(f.path), f.params, request);

        EXPECT_TRUE(a.scanned);
        EXPECT_TRUE(a.finished);
        EXPECT_EQ(a.windowSeconds, c.seconds);
        std::vector<std::int32_t> endMs, frames;
        for (const analysis::ListedWindow& w : a.windows) {
            endMs.push_back(w.endMs);
            frames.push_back(w.frames);
        }
        EXPECT_EQ(endMs, c.endMs);
        EXPECT_EQ(a.Bitrates(), c.bitrates);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(a.minBitrate, c.min);
        EXPECT_EQ(a.maxBitrate, c.max);
        EXPECT_EQ(a.avgBitrate, c.avg);
        // The observer saw the same scan, after the scale was set.
        EXPECT_EQ(a.listLines, c.keepLines ? observer.Texts() : std::vector<std::string>{});
        EXPECT_EQ(observer.windows.size(), a.windows.size());
        EXPECT_EQ(observer.finished, std::make_pair(a.minBitrate, a.maxBitrate));
        // Stops the test before the two indexed reads below if the observer got fewer events.
        ASSERT_GE(observer.events.size(), 2u);
        EXPECT_EQ(observer.events[0], "scaled");
        EXPECT_EQ(observer.events[1], "cleared");
        // The scale reaches to twice the announced bitrate; this doubling is what overflows in one
        // of the cases of ErrorsInTheirOrder.
        EXPECT_EQ(observer.scale.height, 2.0f * static_cast<float>(f.params.videoAvgBitrate));
    }
}

// An announced bitrate of 0 ends the analysis before the window size of 0 can fail and before the
// input is asked for. The result is then empty: no windows, no minimum or average, and no event
// for the observer, not even the clearing.
TEST(RunAnalysis, NoAnnouncedVideoBitrateScansNothing) {
    const Fixture f(Packets());
    realmedia::ScanParams params = f.params;
    params.videoAvgBitrate = 0;
    RecordingSink observer;
    AnalysisRequest request;
    request.windowSeconds = 0; // checked only for a scan
    request.observer = &observer;
    // Not even the file is opened.
    std::optional<realmedia::Input> opened;
    // RunAnalysis takes a callable here in place of an open input, so opening is put off until the
    // scan needs it. Were it called, opening the missing path would throw and fail the test. The
    // optional is outside the callable because a reference to its content is returned.
    const Analysis a = RunAnalysis(
        [&]() -> const realmedia::Input& {
            return opened.emplace(realmedia::Input::Open(f.path + ".missing"));
        },
        params, request);
    EXPECT_FALSE(a.scanned);
    EXPECT_TRUE(a.windows.empty());
    EXPECT_FALSE(a.minBitrate);
    EXPECT_FALSE(a.avgBitrate);
    EXPECT_TRUE(observer.events.empty());
}

TEST(RunAnalysis, StoppedByTheObserver) {
    const Fixture f(Packets());
    RecordingSink observer;
    observer.stopAt = 40; // after the first window
    AnalysisRequest request;
    request.observer = &observer;
    const Analysis a = RunAnalysis(realmedia::Input::Open(f.path), f.params, request);
    // A scan broken off by its observer keeps the windows it had completed but gives no minimum,
    // since the figures over all windows would cover only a part of the file.
    EXPECT_FALSE(a.finished);
    EXPECT_EQ(a.windows.size(), 1u);
    EXPECT_FALSE(a.minBitrate);
}

// The Analyse action's order: the window size, then the scale, then the file.
TEST(RunAnalysis, ErrorsInTheirOrder) {
    const Fixture f(Packets());
    struct Case {
        const char* name;
        std::int16_t seconds;
        std::int32_t videoAvgBitrate;
        bool missingFile;
        ErrorKind error;
    };
    // Every case names a missing file, so an error other than FileError shows that its check came
    // before the opening. The negative size fails even with a bitrate of 0, where a size of 0
    // would pass. 33 seconds are 33000 ms, and a signed 16-bit number ends at 32767; twice 1 << 30
    // is 2147483648, one more than a signed 32-bit number holds.
    const Case cases[] = {
        {"a negative window size, even with no scan due", -1, 0, true, ErrorKind::InvalidArgument},
        {"a window of 0 before the file is opened", 0, 305900, true, ErrorKind::DivisionByZero},
        {"a window beyond 32 seconds", 33, 305900, true, ErrorKind::Overflow},
        {"twice the announced bitrate beyond 32 bits", 1, 1 << 30, true, ErrorKind::Overflow},
        {"then the file", 1, 305900, true, ErrorKind::FileError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realmedia::ScanParams params = f.params;
        params.videoAvgBitrate = c.videoAvgBitrate;
        AnalysisRequest request;
        request.windowSeconds = c.seconds;
        try {
            std::optional<realmedia::Input> opened;
            RunAnalysis(
                [&]() -> const realmedia::Input& {
                    return opened.emplace(
                        realmedia::Input::Open(c.missingFile ? f.path + ".missing" : f.path));
                },
                params, request);
            // Reached only when RunAnalysis returns; without it a case that throws nothing would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& e) {
            EXPECT_EQ(e.Kind(), c.error) << e.what();
        }
    }
}

// The scan stops where its own walk stops, and says where and why, with the packets the file's
// walk finds from there on.
TEST(RunAnalysis, SaysWhereAndWhyItStopped) {
    rmwriter::TempDir dir;
    std::vector<rmwriter::NamedFile> files = rmwriter::WalkFixtures();
    // The first of the walk fixtures has to be the undamaged one: the offsets below are measured
    // in it, and the three added files are made from it.
    const std::string sound = files.front().bytes;
    const std::size_t data = sound.find("DATA");
    const std::size_t index = sound.find("INDX", data);
    // Covers a missing DATA as well, since a search that begins at npos finds nothing.
    ASSERT_NE(index, std::string::npos);
    std::uint64_t lastPacket = 0;
    {
        // Walks the undamaged file to its end and keeps the offset of the last item, where the cut
        // for "cut-in-the-last-packet" is measured from.
        const std::string path = (dir / "sound").string();
        rmwriter::WriteFileBytes(path, sound);
        const realmedia::Input input = realmedia::Input::Open(path);
        realmedia::FileReader reader(input, realmedia::kPacketScanBuffer);
        const realmedia::WalkPlan plan = realmedia::PlanDataWalk(reader);
        realmedia::DataWalk walk(reader, plan);
        realmedia::ScanItem item;
        while (walk.Next(item)) {
            lastPacket = item.head.offset;
        }
    }
    // The properties chunk announces 3700 packets; the index follows the 3600 of the data.
    std::string high = sound;
    // The packet count follows the chunk's id, size and version (10 bytes) and four 32-bit fields
    // (16 bytes). It is big-endian, and the assertion holds the position to the old value, 0x0e10
    // = 3600, before anything is overwritten. 3700 is 0x0e74, so writing the two low bytes is
    // enough.
    const std::size_t count = high.find("PROP") + 26;
    ASSERT_EQ(high.substr(count, 4), std::string("\0\0\x0e\x10", 4));
    high[count + 2] = static_cast<char>(3700 >> 8);
    high[count + 3] = static_cast<char>(3700 & 0xff);
    files.push_back({"high-prop-count", high});
    files.push_back({"cut-before-the-data", sound.substr(0, data)});
    // Leaves 20 bytes of the last packet: the scan has to stop at that packet's start, and the
    // file's walk finds 3599 instead of 3600.
    files.push_back({"cut-in-the-last-packet", sound.substr(0, lastPacket + 20)});

    struct Case {
        const char* name;
        std::optional<analysis::ScanStop::Reason> reason;
        std::optional<std::uint64_t> at; // none: where the analysis's walk ended
        // Packets the file's walk finds from the stop on, and below it those it finds in all. The
        // difference is what lies before the stop: 3600 - 3590 = 10 for the low count, 3560 - 1760
        // = 1800 for the zeros.
        std::int64_t packetsAfter;
        std::int64_t packetsFound;
    };
    using Reason = analysis::ScanStop::Reason;
    // The two counts that are wrong stop differently: the low one leaves packets behind it, the
    // high one runs into the index with none left. In "cut-in-the-first-packet" the offset is that
    // of the first packet, 18 bytes of data chunk header after its start.
    const Case cases[] = {
        {"sound", std::nullopt, std::nullopt, 0, 3600},
        {"zeros-in-the-middle", Reason::Damaged, std::nullopt, 1760, 3560},
        {"low-prop-count", Reason::Count, std::nullopt, 3590, 3600},
        {"cut-in-the-first-packet", Reason::Cut, data + 18, 0, 0},
        {"high-prop-count", Reason::Count, index, 0, 3600},
        {"cut-before-the-data", Reason::Cut, data, 0, 0},
        {"cut-in-the-last-packet", Reason::Cut, lastPacket, 0, 3599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file =
            std::find_if(files.begin(), files.end(),
                         [&](const rmwriter::NamedFile& f) { return f.name == c.name; });
        ASSERT_NE(file, files.end());
        const std::string path = (dir / file->name).string();
        rmwriter::WriteFileBytes(path, file->bytes);
        realmedia::ScanParams params;
        // The parameters come from each file's own header, so that a changed packet count reaches
        // the scan.
        realmedia::FillScanParams(realmedia::ReadHeaderChunksOfFile(realmedia::Input::Open(path)),
                                  params);
        const Analysis a = RunAnalysis(realmedia::Input::Open(path), params, AnalysisRequest{});
        // A stop caused by the file still counts as finished; only the observer's stop in the test
        // above does not.
        ASSERT_TRUE(a.finished);
        // Both optionals have to agree here, as both are dereferenced below.
        ASSERT_EQ(a.stopped.has_value(), c.reason.has_value());
        if (!a.stopped) {
            continue;
        }
        EXPECT_EQ(a.stopped->reason, *c.reason);
        // Without an offset of its own a case is held only to the end the analysis reports for its
        // walk.
        EXPECT_EQ(a.stopped->offset, c.at.value_or(a.packetsEnd));
        EXPECT_EQ(a.stopped->packetsAfter, c.packetsAfter);
        EXPECT_EQ(a.stopped->packetsFound, c.packetsFound);
    }
}

// Fed by the file's packet walk where the two walks agree, the scan gives what its own walk
// gives, also where they part (the zeros, the cut, the low count).
TEST(RunAnalysis, RidingOnTheFilesWalkGivesTheSameAnalysis) {
    rmwriter::TempDir dir;
    for (const rmwriter::NamedFile& file : rmwriter::WalkFixtures()) {
        SCOPED_TRACE(file.name);
        const std::string path = (dir / file.name).string();
        rmwriter::WriteFileBytes(path, file.bytes);
        const realmedia::Input input = realmedia::Input::Open(path);
        realmedia::ScanParams params;
        realmedia::FillScanParams(realmedia::ReadHeaderChunksOfFile(input), params);
        AnalysisRequest alone;
        alone.keepListLines = true;
        // Copied before the callback is set, so that the first run stays on its own walk and fed
        // counts the second run alone.
        AnalysisRequest riding = alone;
        std::int32_t fed = 0;
        // Runs a second walk over the same input and offers its packets to the scanner. Wants has
        // to be asked before each Feed: it turns down the packets at offsets where the scan's own
        // walk would not read one, for instance those past a low count.
        riding.alongside = [&](analysis::PacketScanner& scanner) {
            realmedia::FileReader reader(input, realmedia::kPacketScanBuffer);
            const realmedia::WalkPlan plan = realmedia::PlanDataWalk(reader);
            realmedia::DataWalk walk(reader, plan);
            realmedia::ScanItem item;
            while (walk.Next(item)) {
                if (item.kind == realmedia::ScanItem::Kind::Packet &&
                    scanner.Wants(item.head.offset)) {
                    scanner.Feed(item.head);
                    ++fed;
                }
            }
        };
        const Analysis a = RunAnalysis(input, params, alone);
        const Analysis b = RunAnalysis(input, params, riding);
        // Every head it took, but the cut one, which only its own walk counts.
        EXPECT_EQ(fed, file.name == "cut-in-the-first-packet" ? 0 : a.packetsRead);
        EXPECT_EQ(b.listLines, a.listLines);
        EXPECT_EQ(b.packetsRead, a.packetsRead);
        EXPECT_EQ(b.packetsEnd, a.packetsEnd);
        EXPECT_EQ(b.finished, a.finished);
        EXPECT_EQ(b.minBitrate, a.minBitrate);
        // Compares only whether both runs stopped; the reasons and offsets are checked in the test
        // above, for a scan on its own walk.
        EXPECT_EQ(b.stopped.has_value(), a.stopped.has_value());
    }
}

} // namespace
