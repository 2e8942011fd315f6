// SPDX-License-Identifier: GPL-3.0-or-later
#include "rmwriter/RmWriter.h"
#include "tests/app/ToolRun.h"

#include <QByteArray>
#include <QImage>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using apptest::Quoted;
using apptest::RunTool;
using apptest::ToolRun;
using rmwriter::RmBuilder;

// Ten seconds of video at 25 frames a second, with a keyframe every second, and audio.
RmBuilder Clip() {
    // The sizes fit the declared average of stream 1: a packet takes 12 bytes besides its payload,
    // so 988 makes 1000 bytes, and 25 of them a second make 25000 bytes, or 200000 bits.
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.streams[1].typeSpecific = rmwriter::VideoBlock(640, 480, 25, 0);
    b.streams[1].avgBitRate = 200000;
    b.streams[1].maxBitRate = 400000;
    // The end is included, so t takes 251 values and the last one, 10000, is a keyframe too, the
    // eleventh. 40 divides 1000, so the remainder is zero on every 25th frame. Audio follows its
    // frame by 5 ms, before the next frame at 40, which keeps the timestamps in rising order.
    for (std::int32_t t = 0; t <= 10000; t += 40) {
        b.packets.push_back({1, t, 988, std::nullopt, 0, t % 1000 == 0 ? 2 : 0});
        b.packets.push_back({0, t + 5, 288, std::nullopt, 0, 0});
    }
    return b;
}

// The names in dir besides the tool's own stderr.txt.
std::vector<std::string> Files(const rmwriter::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename() != "stderr.txt") {
            names.push_back(entry.path().filename().string());
        }
    }
    // A directory iterator gives no fixed order; sorted, the names can be compared with a literal
    // list, which must itself be in byte order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlotCommand, WritesPngAndSvgOfTheAskedSize) {
    rmwriter::TempDir dir;
    Clip().WriteTo(dir / "clip.rm");
    // The size is the one expected of the picture. The first case passes no --plot-size and so
    // pins the default of 1200x500; the second has the = form of the option and an extension in
    // capitals.
    struct Case {
        const char* arguments;
        const char* output;
        QSize size;
    } const cases[] = {
        {"--plot clip.png clip.rm", "clip.png", QSize(1200, 500)},
        {"--plot=big.PNG --plot-size 1920x1080 --window 2 clip.rm", "big.PNG", QSize(1920, 1080)},
        {"--plot clip.svg --plot-size 640x360 clip.rm", "clip.svg", QSize(640, 360)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(dir, c.arguments);
        // A successful plot is silent: the picture is the whole result, and both output streams
        // stay empty.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        const std::string bytes = rmwriter::ReadFileBytes(dir / c.output);
        const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        // The ending picks the reader. big.PNG does not end in .svg, so it goes to the PNG branch
        // with clip.png.
        if (std::string(c.output).ends_with(".svg")) {
            // The three escaped bytes are a dash in UTF-8. The SVG case gives no --window, so the
            // title also pins the default window of 1 s.
            EXPECT_TRUE(
                data.contains("<title>clip.rm \xe2\x80\x94 video bitrate, stream 1, window 1 s"));
            QSvgRenderer svg(data);
            EXPECT_TRUE(svg.isValid());
            // An SVG has no pixels to count; its view box carries the asked size instead.
            EXPECT_EQ(svg.viewBox().size(), c.size);
        } else {
            QImage image;
            EXPECT_TRUE(image.loadFromData(data, "PNG"));
            EXPECT_EQ(image.size(), c.size);
        }
    }
    // A picture already there is replaced, and no temporary file stays behind.
    EXPECT_EQ(RunTool(dir, "--plot clip.png clip.rm").status, 0);
    // The list is exact, so a leftover from any of the four runs would fail here, not only one
    // from the last.
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"big.PNG", "clip.png", "clip.rm", "clip.svg"}));
}

// Each view is a picture of the asked size; a file without video frames has no frames to draw.
TEST(PlotCommand, TheViewsOfFramesGopsAndTheBuffer) {
    rmwriter::TempDir dir;
    Clip().WriteTo(dir / "clip.rm");
    for (const char* view : {"frames", "gops", "buffer"}) {
        SCOPED_TRACE(view);
        const std::string out = std::string(view) + ".png";
        // One command line serves the three views, so --link is also accepted with the views of
        // frames and GOPs.
        const ToolRun run = RunTool(dir, "--plot " + out + " --view " + view +
                                             " --plot-size 640x360 --link modem56 clip.rm");
        EXPECT_EQ(run.status, 0) << run.err;
        QImage image;
        // A picture that did not load has no size worth comparing, so this stops the test where
        // the checks around it only record a failure.
        ASSERT_TRUE(image.load(QString::fromStdString((dir / out).string()), "PNG"));
        EXPECT_EQ(image.size(), QSize(640, 360));
    }
    // Dropping the last stream leaves the audio, stream 0, and the one packet belongs to it: the
    // file is readable, but holds no video.
    RmBuilder audio = RmBuilder::AudioAndVideo();
    audio.streams.pop_back();
    audio.packets.push_back({0, 0, 100, std::nullopt, 0, 0});
    audio.WriteTo(dir / "audio.rm");
    const ToolRun none = RunTool(dir, "--plot none.png --view frames audio.rm");
    // Status 1, not 2: the command line is in order, and it is the file that cannot be drawn.
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no RealVideo frames to draw"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

TEST(PlotCommand, BadInputWritesNoPicture) {
    rmwriter::TempDir dir;
    Clip().WriteTo(dir / "clip.rm");
    RmBuilder negative = Clip();
    // Only the stored length of the title is made negative; the rest of the file is the sound
    // clip.
    negative.cont->titleLen = -1;
    negative.WriteTo(dir / "negative.rm");
    // A folder holds the name of the picture, so the output path exists and still cannot become a
    // file.
    std::filesystem::create_directory(dir / "taken.png");
    // Status 1 stands for a file that could not be read or written, 2 for a wrong command line.
    // Each part in messageHas must occur somewhere in the message, in no particular order.
    struct Case {
        const char* arguments;
        int status;
        std::vector<const char*> messageHas;
    } const cases[] = {
        // The picture cannot be written: the file error, naming the picture.
        {"--plot nowhere/out.png clip.rm",
         1,
         {"korvane-report: nowhere/out.png: File error: ", "No such file or directory"}},
        {"--plot taken.png clip.rm", 1, {"korvane-report: taken.png: File error: "}},
        // The file fails to analyse: its error, naming it.
        {"--plot out.png negative.rm", 1, {"korvane-report: negative.rm: Invalid argument"}},
        {"--plot out.png missing.rm", 1, {"korvane-report: missing.rm: File error"}},
        // Usage errors.
        {"--plot out.jpg clip.rm", 2, {"out.jpg", ".png", ".svg"}},
        {"--plot out clip.rm", 2, {".png", ".svg"}},
        {"--plot out.png --plot-size 100x100 clip.rm", 2, {"--plot-size", "100x100"}},
        {"--plot out.png --plot-size 1200 clip.rm", 2, {"--plot-size"}},
        {"--plot out.png --plot-size 1200x500x3 clip.rm", 2, {"--plot-size"}},
        {"--plot out.png --plot-size 99999x500 clip.rm", 2, {"--plot-size"}},
        {"--plot out.png --plot-size -1200x500 clip.rm", 2, {"--plot-size"}},
        {"--plot out.png clip.rm clip.rm", 2, {"one FILE"}},
        {"--plot out.png --header clip.rm", 2, {"--header"}},
        {"--plot out.png", 2, {"no FILE"}},
        {"--plot out.png --window 0 clip.rm", 2, {"--window"}},
        {"--plot '' clip.rm", 2, {"--plot needs a value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = RunTool(dir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // One line feed means one message: an error is neither repeated nor followed by a usage
        // text.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const char* part : c.messageHas) {
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        }
        // Checked after every case, since they share the folder: a picture or temporary file left
        // by one would otherwise be blamed on a later one.
        EXPECT_EQ(Files(dir), (std::vector<std::string>{"clip.rm", "negative.rm", "taken.png"}));
    }
    // The listing above sees only the top level, so a file written inside the folder taken.png
    // needs its own look.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "taken.png"));
}

// korvane-report draws through korvane-report-plot beside it (or installed); alone, --plot is
// an error for the file and every other run works as before.
TEST(PlotCommand, WithoutTheDrawingProgramPlotIsAnError) {
    rmwriter::TempDir dir;
    Clip().WriteTo(dir / "clip.rm");
    // The copy stands in a fresh folder with no drawing program beside it.
    const std::filesystem::path alone = dir / "korvane-report";
    std::filesystem::copy_file(KORVANE_REPORT_EXE, alone);
    // RunProgram takes the path of the program, so it is the copy that runs and looks beside
    // itself.
    const ToolRun plot = apptest::RunProgram(dir, alone.string(), "--plot clip.png clip.rm");
    EXPECT_EQ(plot.status, 1);
    EXPECT_NE(plot.err.find("korvane-report: --plot: cannot run "), std::string::npos) << plot.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "clip.png"));
    // The same lone copy still reads headers, so the missing program costs it nothing but --plot.
    const ToolRun header = apptest::RunProgram(dir, alone.string(), "--header clip.rm");
    EXPECT_EQ(header.status, 0) << header.err;
}

} // namespace
