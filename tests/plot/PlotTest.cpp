// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/ScanPackets.h"
#include "measure/FileMeasure.h"
#include "plot/PlotMeasure.h"
#include "plot/PlotRender.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using plot::Geometry;
using plot::LegendKind;
using plot::LevelKind;
using plot::PlotData;

constexpr std::int32_t kVideo = 1;

// Frames every 100 ms, one packet each; the frames of second s weigh bytesPerSecond[s] / 10
// bytes, so window s lists about that many bytes a second. Keyframes every two seconds, split
// over two packets; the audio stream's packets carry the keyframe flag too.
rmwriter::RmBuilder KnownWindows(const std::vector<std::int32_t>& bytesPerSecond) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.streams[1].avgBitRate = 300000;
    b.streams[1].maxBitRate = 650000;
    b.streams[1].typeSpecific = rmwriter::VideoBlock(640, 480, 10, 0);
    for (std::size_t s = 0; s < bytesPerSecond.size(); ++s) {
        for (std::int32_t f = 0; f < 10; ++f) {
            const auto t = static_cast<std::int32_t>(s) * 1000 + f * 100;
            const std::int32_t payload = bytesPerSecond[s] / 10 - 12;
            const bool key = f == 0 && s % 2 == 0;
            if (key) {
                b.packets.push_back({kVideo, t, payload / 2, std::nullopt, 0, 2});
                b.packets.push_back({kVideo, t, payload - payload / 2 - 12, std::nullopt, 0, 2});
            } else {
                b.packets.push_back({kVideo, t, payload, std::nullopt, 0, 0});
            }
            if (f % 5 == 0) {
                b.packets.push_back({0, t + 3, 200, std::nullopt, 0, 2});
            }
        }
    }
    return b;
}

// The measured bitrate of the stream, through the JSON measurement's own walk.
std::int32_t MeasuredBitrate(const std::string& path, std::int16_t stream) {
    for (const measure::StreamFigures& figures :
         measure::MeasureFile(realmedia::Input::Open(path), 0, {}).streams) {
        if (figures.number == stream && figures.bitrate) {
            return static_cast<std::int32_t>(std::nearbyint(*figures.bitrate));
        }
    }
    return 0;
}

double RowOf(const Geometry& g, double bitrate) {
    return g.plot.bottom - bitrate / g.axisTopBitrate * (g.plot.bottom - g.plot.top);
}

const plot::Level* LevelOf(const Geometry& g, LevelKind kind) {
    const auto found = std::find_if(g.levels.begin(), g.levels.end(),
                                    [kind](const plot::Level& l) { return l.kind == kind; });
    return found == g.levels.end() ? nullptr : &*found;
}

PlotData FlatWindows(std::size_t count, std::int32_t bitrate) {
    PlotData data;
    data.fileName = "flat.rm";
    for (std::size_t i = 0; i < count; ++i) {
        data.windows.push_back({static_cast<std::int32_t>(i + 1) * 1000, bitrate});
    }
    data.measuredAvg = bitrate;
    return data;
}

TEST(PlotMeasure, WindowsLevelsAndKeyframesOfABuilderFile) {
    rmwriter::TempDir dir;
    const std::vector<std::int32_t> perSecond = {30000, 40000, 80000, 20000, 50000, 60000, 30000};
    const std::string path = KnownWindows(perSecond).WriteTo(dir / "known.rm").string();

    for (const std::int16_t seconds : {std::int16_t{1}, std::int16_t{2}}) {
        SCOPED_TRACE(seconds);
        const PlotData data = plot::MeasurePlot(realmedia::Input::Open(path), "known.rm",
                                                std::to_string(seconds), ".");
        // The payload of the video packets by timestamp, in whole windows: the last, still open
        // one is not drawn. A second loses ten 12-byte heads, one more for its split keyframe.
        std::vector<plot::WindowBitrate> expected;
        const auto span = static_cast<std::size_t>(seconds);
        for (std::size_t w = 0; (w + 1) * span < perSecond.size(); ++w) {
            std::int32_t bytes = 0;
            for (std::size_t s = w * span; s < (w + 1) * span; ++s) {
                bytes += perSecond[s] - 120 - (s % 2 == 0 ? 12 : 0);
            }
            expected.push_back(
                {static_cast<std::int32_t>(w + 1) * seconds * 1000, bytes * 8 / seconds});
        }
        ASSERT_EQ(data.windows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(data.windows[i].endMs, expected[i].endMs) << i;
            EXPECT_EQ(data.windows[i].bitrate, expected[i].bitrate) << i;
        }
        // The measured level is the stream's measured bitrate, as the JSON measurement gives it:
        // the mean of what the bars show, whatever the window size.
        EXPECT_EQ(data.windowMs, seconds * 1000);
        EXPECT_EQ(data.measuredAvg, MeasuredBitrate(path, kVideo));
        EXPECT_EQ(data.announcedAvg, 300000);
        EXPECT_EQ(data.announcedMax, 650000);
        EXPECT_EQ(data.stream, kVideo);
        EXPECT_EQ(data.streamKind, "video");
        // The video's keyframes once each, not the audio's.
        EXPECT_EQ(data.keyframesMs, (std::vector<std::int32_t>{0, 2000, 4000, 6000}));
    }
}

// The highest bar is the stream's peak bitrate as the measurement gives it.
TEST(PlotMeasure, TheHighestBarIsThePeakBitrate) {
    rmwriter::TempDir dir;
    const std::string path =
        KnownWindows({30000, 40000, 20000, 50000, 90000, 10000}).WriteTo(dir / "k.rm").string();
    for (const std::int16_t seconds : {std::int16_t{1}, std::int16_t{2}}) {
        SCOPED_TRACE(seconds);
        const PlotData data =
            plot::MeasurePlot(realmedia::Input::Open(path), "k.rm", std::to_string(seconds), ".");
        std::optional<double> peak;
        for (const measure::StreamFigures& stream :
             measure::MeasureFile(realmedia::Input::Open(path), seconds * 1000, {}).streams) {
            if (stream.number == kVideo) {
                peak = stream.peakBitrate;
            }
        }
        ASSERT_TRUE(peak);
        ASSERT_FALSE(data.windows.empty());
        const auto highest =
            std::max_element(data.windows.begin(), data.windows.end(),
                             [](auto& a, auto& c) { return a.bitrate < c.bitrate; });
        EXPECT_EQ(highest->bitrate, static_cast<std::int32_t>(std::nearbyint(*peak)));
    }
}

// The bars stand at the time of the frames they hold, whatever the frame rate: the list would
// give each frame of a slow or interrupted file a window of its own, one after the other.
TEST(PlotMeasure, BarsByTimestampShowGapsAndMeetTheKeyframes) {
    rmwriter::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::int32_t> frameTimes; // a 1000-byte keyframe each
        std::int32_t lastEndMs;               // of the last whole window
        std::size_t bars;
    };
    std::vector<std::int32_t> slow;
    for (std::int32_t t = 0; t <= 60000; t += 2000) {
        slow.push_back(t);
    }
    std::vector<std::int32_t> gap;
    for (std::int32_t t = 0; t <= 40000; t += 500) {
        if (t < 10000 || t >= 30000) {
            gap.push_back(t);
        }
    }
    const Case cases[] = {
        {"half a frame a second, for a minute", slow, 59000, 30},
        {"a gap of 20 seconds", gap, 40000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
        for (const std::int32_t t : c.frameTimes) {
            b.packets.push_back({kVideo, t, 988, std::nullopt, 0, 2});
        }
        const std::string path = b.WriteTo(dir / "frames.rm").string();
        const PlotData data =
            plot::MeasurePlot(realmedia::Input::Open(path), "frames.rm", "1", ".");
        ASSERT_EQ(data.windows.size(), c.bars);
        EXPECT_EQ(data.windows.back().endMs, c.lastEndMs);
        const Geometry g = plot::Layout(data, 1200, 500);
        EXPECT_EQ(g.axisEndMs, c.lastEndMs);
        // Every window holds frames: each bar's stretch of time holds a keyframe tick, and no
        // bar stands where there was no frame.
        for (const plot::WindowBitrate& w : data.windows) {
            EXPECT_TRUE(std::any_of(c.frameTimes.begin(), c.frameTimes.end(), [&](std::int32_t t) {
                return t >= w.endMs - 1000 && t < w.endMs;
            })) << w.endMs;
        }
        const double plotWidth = g.plot.right - g.plot.left;
        for (std::size_t i = 0; i < g.bars.size(); ++i) {
            const double frameX =
                g.plot.left + (data.windows[i].endMs - 1000) / g.axisEndMs * plotWidth;
            EXPECT_TRUE(std::any_of(g.keyframeX.begin(), g.keyframeX.end(), [&](double x) {
                return std::abs(x - frameX) <= 1.0;
            })) << i;
        }
    }
}

// The title names the stream drawn: the analysis follows the first stream of a file without
// video.
TEST(PlotMeasure, TheTitleNamesTheStream) {
    rmwriter::TempDir dir;
    rmwriter::RmBuilder audio = KnownWindows({30000, 30000, 30000});
    audio.streams.pop_back();
    for (rmwriter::Packet& p : audio.packets) {
        p.stream = 0;
    }
    const std::string audioPath = audio.WriteTo(dir / "audio.rm").string();
    const std::string videoPath = KnownWindows({30000, 30000}).WriteTo(dir / "video.rm").string();
    for (const auto& [path, title] :
         {std::pair{audioPath, "a \u2014 audio bitrate, stream 0, window 1 s"},
          std::pair{videoPath, "a \u2014 video bitrate, stream 1, window 1 s"}}) {
        const PlotData data = plot::MeasurePlot(realmedia::Input::Open(path), "a", "1", ".");
        EXPECT_FALSE(data.windows.empty());
        EXPECT_EQ(plot::Layout(data, 1200, 500).title, title);
    }
}

TEST(PlotMeasure, FailsWhereTheAnalysisFails) {
    rmwriter::TempDir dir;
    rmwriter::RmBuilder negative = KnownWindows({30000, 30000});
    negative.cont->titleLen = -1;
    const std::string bad = negative.WriteTo(dir / "negative.rm").string();
    const std::string good = KnownWindows({30000, 30000}).WriteTo(dir / "good.rm").string();
    const std::string missing = (dir / "missing.rm").string();
    for (const auto& [path, window] :
         {std::pair{bad, "1"}, std::pair{missing, "1"}, std::pair{good, "0"}, std::pair{good, "x"},
          std::pair{good, "40"}}) {
        SCOPED_TRACE(path + " " + window);
        EXPECT_THROW(plot::MeasurePlot(realmedia::Input::Open(path), "name", window, "."),
                     realmedia::Error);
    }
}

// The damage the file's walk stepped over shows as a shaded stretch between the packets around
// it, the bars go on after it, and a cut file's announced end is marked.
TEST(PlotMeasure, DamageAndTheAnnouncedEndShow) {
    rmwriter::TempDir dir;
    struct Case {
        const char* name;
        std::size_t cutTo; // 0: as it is
        std::size_t gaps;
        bool announcedEnd;
        std::int32_t lastWindowEndMs;
    };
    const Case cases[] = {
        {"sound", 0, 0, false, 119000},
        {"zeros-in-the-middle", 0, 1, false, 119000},
        {"sound", 2000000, 0, true, 0},
    };
    const std::vector<rmwriter::NamedFile> files = rmwriter::WalkFixtures();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.cutTo));
        const auto file =
            std::find_if(files.begin(), files.end(),
                         [&](const rmwriter::NamedFile& f) { return f.name == c.name; });
        ASSERT_NE(file, files.end());
        const std::string path = (dir / "f.rm").string();
        rmwriter::WriteFileBytes(path, c.cutTo > 0 ? file->bytes.substr(0, c.cutTo) : file->bytes);
        const PlotData data = plot::MeasurePlot(realmedia::Input::Open(path), "f.rm", "1", ".");
        ASSERT_EQ(data.damagedMs.size(), c.gaps);
        ASSERT_FALSE(data.windows.empty());
        if (c.lastWindowEndMs > 0) {
            EXPECT_EQ(data.windows.back().endMs, c.lastWindowEndMs) << "measured past the damage";
        }
        EXPECT_EQ(data.announcedEndMs, c.announcedEnd ? 120000 : 0);
        const Geometry g = plot::Layout(data, 1200, 500);
        const auto inLegend = [&](LegendKind kind) {
            return std::any_of(g.legend.begin(), g.legend.end(),
                               [&](const plot::LegendEntry& e) { return e.kind == kind; });
        };
        EXPECT_EQ(inLegend(LegendKind::Damaged), c.gaps > 0);
        EXPECT_EQ(inLegend(LegendKind::AnnouncedEnd), c.announcedEnd);
        ASSERT_EQ(g.damaged.size(), c.gaps);
        for (std::size_t k = 0; k < g.damaged.size(); ++k) {
            EXPECT_EQ(data.damagedMs[k].beginMs, 59960);
            EXPECT_EQ(data.damagedMs[k].endMs, 61320);
            // Between the bars before and after it.
            EXPECT_LT(g.damaged[k].left, g.damaged[k].right);
            EXPECT_GE(g.damaged[k].left, g.plot.left + (g.plot.right - g.plot.left) * 0.45);
            EXPECT_LE(g.damaged[k].right, g.plot.left + (g.plot.right - g.plot.left) * 0.55);
        }
        ASSERT_EQ(g.announcedEndX.has_value(), c.announcedEnd);
        if (c.announcedEnd) {
            EXPECT_GT(*g.announcedEndX, g.plot.left);
            EXPECT_LT(*g.announcedEndX, g.plot.right - 10) << "inside the axis, where it shows";
        }
    }
}

TEST(PlotLayout, BarsAndLevelsStandAtTheirBitrates) {
    rmwriter::TempDir dir;
    const std::string path =
        KnownWindows({30000, 40000, 80000, 20000, 50000, 60000, 30000}).WriteTo(dir / "k.rm");
    const PlotData data = plot::MeasurePlot(realmedia::Input::Open(path), "k.rm", "1", ".");
    const Geometry g = plot::Layout(data, 1200, 500);

    EXPECT_FALSE(g.grouped);
    ASSERT_EQ(g.bars.size(), data.windows.size());
    EXPECT_EQ(g.axisEndMs, data.windows.back().endMs);
    const double plotWidth = g.plot.right - g.plot.left;
    for (std::size_t i = 0; i < g.bars.size(); ++i) {
        SCOPED_TRACE(i);
        const plot::Bar& bar = g.bars[i];
        EXPECT_DOUBLE_EQ(bar.top, RowOf(g, data.windows[i].bitrate));
        // Each bar stands within its window's stretch of the time axis.
        const double start = g.plot.left + (data.windows[i].endMs - 1000) / g.axisEndMs * plotWidth;
        const double end = g.plot.left + data.windows[i].endMs / g.axisEndMs * plotWidth;
        EXPECT_GE(bar.left, std::floor(start));
        EXPECT_LE(bar.right, std::ceil(end));
        EXPECT_GT(bar.right - bar.left, 0.5 * (end - start));
    }
    // The peak reaches near the top, and the axis holds every level.
    const std::int32_t peak =
        std::max_element(data.windows.begin(), data.windows.end(), [](auto& a, auto& b) {
            return a.bitrate < b.bitrate;
        })->bitrate;
    EXPECT_GE(g.axisTopBitrate, std::max(peak, data.announcedMax));
    EXPECT_LE(g.axisTopBitrate, 1.5 * std::max(peak, data.announcedMax));

    ASSERT_EQ(g.levels.size(), 3u);
    for (const auto& [kind, bitrate] : {std::pair{LevelKind::AnnouncedAverage, 300000},
                                        std::pair{LevelKind::AnnouncedMaximum, 650000},
                                        std::pair{LevelKind::MeasuredAverage, data.measuredAvg}}) {
        const plot::Level* level = LevelOf(g, kind);
        ASSERT_NE(level, nullptr);
        EXPECT_TRUE(level->onScale);
        EXPECT_EQ(level->bitrate, bitrate);
        EXPECT_DOUBLE_EQ(level->y, RowOf(g, bitrate));
    }

    // Round bitrate ticks from 0 at the bottom to the axis top, in kbit/s.
    ASSERT_GE(g.rateTicks.size(), 3u);
    EXPECT_EQ(g.rateTicks.front().label, "0");
    EXPECT_DOUBLE_EQ(g.rateTicks.front().position, g.plot.bottom);
    EXPECT_DOUBLE_EQ(g.rateTicks.back().position, g.plot.top);
    const double step = std::stod(g.rateTicks[1].label);
    for (std::size_t i = 0; i < g.rateTicks.size(); ++i) {
        const double tick = step * static_cast<double>(i);
        EXPECT_DOUBLE_EQ(std::stod(g.rateTicks[i].label), tick);
        EXPECT_NEAR(g.rateTicks[i].position, RowOf(g, tick * 1000), 1e-9);
    }
    // Clock ticks at whole seconds, and the keyframes under the axis where they fall.
    ASSERT_GE(g.timeTicks.size(), 2u);
    EXPECT_EQ(g.timeTicks.front().label, "00:00:00");
    EXPECT_DOUBLE_EQ(g.timeTicks.front().position, g.plot.left);
    ASSERT_EQ(g.keyframeX.size(), 4u);
    EXPECT_NEAR(g.keyframeX[1], g.plot.left + 2000 / g.axisEndMs * plotWidth, 1.0);
    EXPECT_GT(g.keyframeTop, g.plot.bottom);
    EXPECT_EQ(g.title, "k.rm \u2014 video bitrate, stream 1, window 1 s");
}

TEST(PlotLayout, GroupedColumnsKeepThePeakAndShowTheMean) {
    // Two hours of 1-second windows at 100 kbit/s with one spike of 900 kbit/s.
    PlotData data = FlatWindows(7200, 100000);
    data.windows[4321].bitrate = 900000;
    data.announcedAvg = 120000;
    const Geometry g = plot::Layout(data, 1200, 500);

    ASSERT_TRUE(g.grouped);
    // The legend names the measurement's figure, never a bare "bitrate" the analysis's Max
    // Bitrate could be taken for; its peak is the file's, also in a stretch without the spike.
    EXPECT_EQ(g.legend.front().text, "Highest payload window per column, peak 900 kbit/s");
    PlotData zoomed = data;
    zoomed.viewEndMs = 60000;
    const Geometry near = plot::Layout(zoomed, 1200, 500);
    ASSERT_FALSE(near.grouped);
    EXPECT_EQ(near.legend.front().text, "Payload per clock window, peak 900 kbit/s");
    const auto columns = static_cast<std::size_t>(g.plot.right - g.plot.left);
    ASSERT_EQ(g.bars.size(), columns);
    ASSERT_EQ(g.meanLine.size(), columns);
    const auto highest = std::min_element(g.bars.begin(), g.bars.end(),
                                          [](auto& a, auto& b) { return a.top < b.top; });
    EXPECT_DOUBLE_EQ(highest->top, RowOf(g, 900000));
    // The spike's column is where its time is, one pixel wide; its mean stays low.
    const auto column = static_cast<std::size_t>(highest - g.bars.begin());
    EXPECT_NEAR(highest->left, g.plot.left + 4321.5 / 7200 * static_cast<double>(columns), 1.0);
    EXPECT_DOUBLE_EQ(highest->right - highest->left, 1);
    EXPECT_GT(g.meanLine[column].y, RowOf(g, 300000));
    EXPECT_LT(g.meanLine[column].y, RowOf(g, 100000));
    for (std::size_t c = 0; c < columns; ++c) {
        if (c != column) {
            EXPECT_DOUBLE_EQ(g.bars[c].top, RowOf(g, 100000)) << c;
            EXPECT_DOUBLE_EQ(g.meanLine[c].y, RowOf(g, 100000)) << c;
        }
    }
    // As many windows as columns: one bar each, no mean line.
    const Geometry fits = plot::Layout(FlatWindows(columns, 100000), 1200, 500);
    EXPECT_FALSE(fits.grouped);
    EXPECT_EQ(fits.bars.size(), columns);
    EXPECT_TRUE(fits.meanLine.empty());
}

TEST(PlotLayout, AStretchOfTimeWithItsDamageMarksAndASecondFile) {
    PlotData data = FlatWindows(600, 100000);
    data.windows[15].bitrate = 900000; // outside the stretch: it must not set the scale
    data.viewStartMs = 100000;
    data.viewEndMs = 120000;
    data.damagedMs = {{95000, 101500}, {110000, 110000}, {300000, 310000}};
    data.announcedEndMs = 500000;
    data.markMs = 105000;
    data.otherWindows = FlatWindows(600, 50000).windows;
    data.otherName = "other.rm";
    const Geometry g = plot::Layout(data, 1200, 500);
    EXPECT_FALSE(g.grouped);
    EXPECT_EQ(g.bars.size(), 20u);
    for (const plot::Bar& bar : g.bars) {
        EXPECT_GE(bar.left, g.plot.left);
        EXPECT_LE(bar.right, g.plot.right);
    }
    EXPECT_LT(g.axisTopBitrate, 200000);
    // The first damage cut at the plot's left edge, the empty one a pixel wide, the third not
    // in the stretch.
    ASSERT_EQ(g.damaged.size(), 2u);
    EXPECT_EQ(g.damaged[0].left, g.plot.left);
    EXPECT_NEAR(g.damaged[0].right, plot::XAtTime(g, 101500), 1e-9);
    EXPECT_DOUBLE_EQ(g.damaged[1].right - g.damaged[1].left, 1);
    ASSERT_TRUE(g.markX.has_value());
    EXPECT_NEAR(*g.markX, plot::XAtTime(g, 105000), 1);
    EXPECT_FALSE(g.announcedEndX.has_value());
    // The second file's windows as steps over the stretch, two points a window.
    EXPECT_EQ(g.otherLine.size(), 2 * g.bars.size());
    EXPECT_EQ(plot::TimeAtX(g, g.plot.left), 100000);
    EXPECT_EQ(g.timeTicks.front().label, "00:01:40");
}

TEST(PlotLayout, EdgeCases) {
    // An announced maximum far above the bars is named in the legend but does not squash them.
    PlotData wild = FlatWindows(60, 200000);
    wild.announcedMax = 2000000000;
    const Geometry g = plot::Layout(wild, 1200, 500);
    const plot::Level* max = LevelOf(g, LevelKind::AnnouncedMaximum);
    ASSERT_NE(max, nullptr);
    EXPECT_FALSE(max->onScale);
    EXPECT_LT(g.axisTopBitrate, 300000);
    EXPECT_TRUE(std::any_of(g.legend.begin(), g.legend.end(), [](const plot::LegendEntry& e) {
        return e.text.find("off scale") != std::string::npos;
    }));

    // No window listed: no bar and no measured level, but axes and the announced line.
    PlotData empty;
    empty.fileName = "silent.rm";
    empty.announcedAvg = 50000;
    const Geometry none = plot::Layout(empty, 1200, 500);
    EXPECT_TRUE(none.bars.empty());
    EXPECT_EQ(LevelOf(none, LevelKind::MeasuredAverage), nullptr);
    ASSERT_NE(LevelOf(none, LevelKind::AnnouncedAverage), nullptr);
    EXPECT_GT(none.axisTopBitrate, 50000);
    EXPECT_FALSE(none.timeTicks.empty());

    // Windows that stand far apart in time are narrower than a pixel although they are few:
    // grouped into columns, each bar a pixel wide where its time is.
    PlotData apart = FlatWindows(2, 100000);
    apart.windows[1].endMs = 3600000;
    const Geometry sparse = plot::Layout(apart, 1200, 500);
    EXPECT_TRUE(sparse.grouped);
    ASSERT_EQ(sparse.bars.size(), 2u);
    EXPECT_EQ(sparse.bars[0].left, sparse.plot.left);
    EXPECT_EQ(sparse.bars[1].right, sparse.plot.right);
    for (const plot::Bar& bar : sparse.bars) {
        EXPECT_DOUBLE_EQ(bar.right - bar.left, 1);
    }

    // All windows zero, nothing announced: still a usable axis.
    const Geometry zero = plot::Layout(FlatWindows(10, 0), 1200, 500);
    EXPECT_GT(zero.axisTopBitrate, 0);
    for (const plot::Bar& bar : zero.bars) {
        EXPECT_DOUBLE_EQ(bar.top, zero.plot.bottom);
    }

    // A narrow picture wraps the legend into more rows and keeps a plot area below it.
    PlotData full = FlatWindows(2000, 100000);
    full.announcedAvg = 100000;
    full.announcedMax = 200000;
    full.keyframesMs = {0, 10000, 20000, 9999999};
    const Geometry narrow = plot::Layout(full, plot::kMinWidth, plot::kMinHeight);
    EXPECT_GT(narrow.legend.back().y, narrow.legend.front().y);
    EXPECT_GT(narrow.plot.top, narrow.legend.back().y);
    EXPECT_GE(narrow.plot.bottom - narrow.plot.top, 40);
    EXPECT_EQ(narrow.keyframeX.size(), 3u) << "a keyframe past the last window is not drawn";
    for (const plot::Tick& tick : narrow.timeTicks) {
        EXPECT_LE(tick.position, narrow.plot.right);
    }

    // Fractions of a kbit/s follow the regional decimal separator, as the analysis does.
    PlotData slow = FlatWindows(10, 2500);
    slow.decimalSeparator = ",";
    const Geometry comma = plot::Layout(slow, 1200, 500);
    EXPECT_EQ(comma.rateTicks[1].label.find('.'), std::string::npos);
    EXPECT_NE(comma.rateTicks[1].label.find(','), std::string::npos) << comma.rateTicks[1].label;
    EXPECT_TRUE(std::any_of(comma.legend.begin(), comma.legend.end(), [](const auto& e) {
        return e.text == "Measured average 2,50 kbit/s";
    }));
    EXPECT_EQ(plot::KbitLabel(2500, 0.5, "."), "2.5");
    EXPECT_EQ(plot::KbitLabel(1500000, 250, "."), "1500");
    EXPECT_EQ(plot::KbitLabel(250, 0.25, ","), "0,25");

    EXPECT_EQ(plot::ClockLabel(0), "00:00:00");
    EXPECT_EQ(plot::ClockLabel(36000), "10:00:00");
    EXPECT_EQ(plot::ClockLabel(3725), "01:02:05");
}

// The renderers need fonts, so a QGuiApplication, on the offscreen platform.
void NeedGui() {
    static int argc = 1;
    static char name[] = "plot_tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

TEST(PlotRender, PngAndSvgOfTheRequestedSize) {
    NeedGui();
    PlotData data = FlatWindows(120, 250000);
    data.windows[60].bitrate = 500000;
    data.announcedAvg = 260000;
    const Geometry g = plot::Layout(data, 800, 400);

    const QByteArray png = plot::Render(data, 800, 400, plot::Format::Png);
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(800, 400));
    // Inside the peak's bar, below the levels, the bar's colour; above it, the background.
    const plot::Bar& bar = g.bars[60];
    const int x = static_cast<int>((bar.left + bar.right) / 2);
    const QColor inside = image.pixelColor(x, static_cast<int>(g.plot.bottom - 5));
    const QColor above = image.pixelColor(x, static_cast<int>(bar.top) - 3);
    EXPECT_GT(inside.blue(), inside.red() + 60) << inside.name().toStdString();
    EXPECT_EQ(above, QColor(Qt::white)) << above.name().toStdString();
    EXPECT_EQ(image.pixelColor(x, static_cast<int>(RowOf(g, 260000)) + 20), inside);

    const QByteArray svg = plot::Render(data, 800, 400, plot::Format::Svg);
    EXPECT_TRUE(svg.startsWith("<?xml"));
    EXPECT_TRUE(svg.contains("<title>flat.rm \xe2\x80\x94 bitrate, stream 0, window 1 s</title>"));
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 800, 400));

    EXPECT_EQ(plot::FormatOfFileName(QStringLiteral("a.PNG")), plot::Format::Png);
    EXPECT_EQ(plot::FormatOfFileName(QStringLiteral("dir.svg/a.svg")), plot::Format::Svg);
    EXPECT_EQ(plot::FormatOfFileName(QStringLiteral("a.jpg")), std::nullopt);
    EXPECT_EQ(plot::FormatOfFileName(QStringLiteral("png")), std::nullopt);
}

// A file name is any bytes: the SVG stays well-formed XML whatever they are, and the title shows
// them escaped.
TEST(PlotRender, SvgOfAnyFileNameIsWellFormed) {
    NeedGui();
    rmwriter::TempDir dir;
    const std::string names[] = {
        "a&b<c>.rm",
        "quote\"apos'.rm",
        std::string("ctl\x01\x1b[2J\x7f.rm"),
        "]]>--\xef\xbf\xbe\xef\xbf\xbf.rm", // U+FFFE and U+FFFF are no XML characters
        "latin1 \xe9\xff.rm",               // not UTF-8
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PlotData data = FlatWindows(10, 100000);
        data.fileName = name;
        const QByteArray svg = plot::Render(data, 800, 400, plot::Format::Svg);
        const auto path = dir / "plot.svg";
        rmwriter::WriteFileBytes(path, svg.toStdString());
        const std::string command = "xmllint --noout '" + path.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint refuses the SVG";
    }
    const QByteArray svg = plot::Render(
        [] {
            PlotData data = FlatWindows(10, 100000);
            data.fileName = "a&b<c>.rm";
            return data;
        }(),
        800, 400, plot::Format::Svg);
    EXPECT_TRUE(svg.contains("<title>a&amp;b&lt;c&gt;.rm \xe2\x80\x94 ")) << svg.toStdString();
}

} // namespace
