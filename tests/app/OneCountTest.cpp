// SPDX-License-Identifier: GPL-3.0-or-later
// One walk, one count: the measurement, the check, the analysis's account of where it stopped
// and the line on standard error agree on which packets a file holds, on the real samples and on
// damaged files.
#include "tests/app/ToolRun.h"

#include "rmwriter/VideoSubpackets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace apptest;

// Each JSON line of out, by the file's name.
std::map<std::string, QJsonObject> ByName(const std::string& out) {
    std::map<std::string, QJsonObject> objects;
    std::size_t from = 0;
    while (from < out.size()) {
        const std::size_t end = out.find('\n', from);
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(from, end - from)))
                .object();
        objects[fs::path(object["file"].toString().toStdString()).filename().string()] = object;
        from = end == std::string::npos ? out.size() : end + 1;
    }
    return objects;
}

// The samples and the damaged fixtures, side by side in one folder.
void WriteFiles(const rmwriter::TempDir& dir) {
    fs::create_directory(dir / "files");
    for (const auto& entry : fs::directory_iterator(KORVANE_SAMPLES_DIR)) {
        if (entry.path().extension() != ".txt" && entry.path().filename() != "README.md") {
            fs::copy_file(entry.path(), dir.Path() / "files" / entry.path().filename());
        }
    }
    for (const rmwriter::NamedFile& file : rmwriter::WalkFixtures()) {
        rmwriter::WriteFileBytes(dir.Path() / "files" / (file.name + ".rm"), file.bytes);
    }
}

TEST(OneCount, TheMeasuredPacketsAreTheChecksOnEveryFile) {
    ASSERT_TRUE(fs::is_directory(KORVANE_SAMPLES_DIR)) << KORVANE_SAMPLES_DIR;
    rmwriter::TempDir dir;
    WriteFiles(dir);
    const ToolRun measured = RunTool(dir, "--format json files");
    const ToolRun checked = RunTool(dir, "--check --format json files");
    ASSERT_EQ(measured.status, 0) << measured.err;
    const std::map<std::string, QJsonObject> json = ByName(measured.out);
    const std::map<std::string, QJsonObject> check = ByName(checked.out);
    ASSERT_EQ(json.size(), check.size());
    ASSERT_GE(json.size(), 12U);
    for (const auto& [name, object] : json) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(check.count(name));
        std::int64_t packets = 0;
        for (const QJsonValue stream : object["measured"]["streams"].toArray()) {
            packets += stream["packets"].toInteger();
        }
        EXPECT_EQ(packets, check.at(name)["check"]["packets_found"].toInteger());
    }

    // The damaged fixtures: the gap the walk stepped over, and where the analysis stopped.
    const QJsonObject zeros = json.at("zeros-in-the-middle.rm");
    const QJsonArray gaps = zeros["measured"]["gaps"].toArray();
    ASSERT_EQ(gaps.size(), 1);
    EXPECT_EQ(zeros["measured"]["gaps_count"].toInteger(), 1);
    EXPECT_EQ(gaps[0]["after_ms"].toInteger(), 59960);
    EXPECT_EQ(gaps[0]["before_ms"].toInteger(), 61320);
    const QJsonObject stopped = zeros["analysis"]["stopped"].toObject();
    EXPECT_EQ(stopped["reason"].toString(), "damaged");
    EXPECT_EQ(stopped["offset"].toInteger(), gaps[0]["from"].toInteger());
    EXPECT_EQ(stopped["packets_after"].toInteger(), 1760);
    EXPECT_EQ(json.at("low-prop-count.rm")["analysis"]["stopped"]["reason"].toString(), "count");
    EXPECT_EQ(json.at("low-prop-count.rm")["analysis"]["packets_read"].toInteger(), 10);
    EXPECT_EQ(json.at("cut-in-the-first-packet.rm")["analysis"]["stopped"]["reason"].toString(),
              "cut");
    EXPECT_TRUE(json.at("sound.rm")["analysis"]["stopped"].isNull());
    EXPECT_TRUE(json.at("sound.rm")["measured"]["gaps"].toArray().isEmpty());
}

// The line on standard error names the check's count, and the second cause of a low count.
TEST(OneCount, TheEarlyStopLineNamesTheChecksCount) {
    rmwriter::TempDir dir;
    WriteFiles(dir);
    // Two chained DATA chunks of 6 packets each: the analysis reads on from the first only.
    RmBuilder chain = RmBuilder::AudioAndVideo();
    for (std::int32_t k = 0; k < 12; ++k) {
        chain.packets.push_back({1, k * 500, 400, {}, 0, {}});
    }
    chain.dataBreaks = {6};
    chain.WriteTo(dir.Path() / "files" / "chained.rm");
    struct Case {
        const char* file;
        const char* line; // after "files/NAME: the analysis stops at byte X"
    };
    const Case cases[] = {
        {"sound.rm", nullptr},
        {"zeros-in-the-middle.rm",
         ", where the data is damaged: 3560 packets are sound (3600 announced), 1760 of them after "
         "it; --check tells more\n"},
        {"low-prop-count.rm",
         ": the header announces 10 packets; the data section holds 3600; --check tells more\n"},
        {"cut-in-the-first-packet.rm",
         ", where the file is cut: 0 packets are sound (3600 announced); --check tells more\n"},
        {"chained.rm",
         ", where a further DATA chunk begins: 12 packets are sound (12 announced), 6 of them "
         "after it; --check tells more\n"},
        {"mimetype_rmvb.rmvb",
         ", where the file is cut: 0 packets are sound (340 announced); --check tells more\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* format : {"text", "csv"}) {
            const ToolRun run = RunTool(dir, std::string("--format ") + format + " files/" +
                                                 c.file + " >/dev/null");
            EXPECT_EQ(run.status, 0);
            if (c.line == nullptr) {
                EXPECT_EQ(run.err, "");
                continue;
            }
            const std::string prefix =
                std::string("files/") + c.file + ": the analysis stops at byte ";
            ASSERT_EQ(run.err.rfind(prefix, 0), 0U) << run.err;
            const std::size_t digits = run.err.find_first_not_of("0123456789", prefix.size());
            EXPECT_GT(digits, prefix.size()) << run.err;
            EXPECT_EQ(run.err.substr(digits), c.line);
        }
    }
}

// A file that gives no window still has its row, so that a script can tell it was read.
TEST(OneCount, ACsvRowForAFileWithoutWindows) {
    rmwriter::TempDir dir;
    RmBuilder empty = VideoFile();
    empty.WriteTo(dir / "empty.rm");
    const ToolRun run = RunTool(dir, "--format csv empty.rm");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "file,window,end_ms,bitrate,frames\nempty.rm,,,,\n");
}

// A file large enough that its walk takes more threads gives the JSON line it gives when it is
// read with another file, on one thread: the same measurement, frames, buffer and analysis.
TEST(OneCount, ALargeFileReadAloneGivesTheSameJsonAsReadWithAnother) {
    RmBuilder big = RmBuilder::AudioAndVideo();
    std::int32_t ms = 0;
    std::uint64_t size = 0;
    for (std::int32_t k = 0; size < (std::uint64_t{33} << 20); ++k) {
        const std::int32_t frame = 1200 + (k * 37) % 1900;
        size += static_cast<std::uint64_t>(12 + frame + 2 + (k % 2 == 0 ? 12 + 400 : 0));
        rmwriter::Packet video{1, ms, frame + 2, {}, 0, {}};
        video.flags = k % 50 == 0 ? 0x02 : 0;
        video.payload = rmwriter::VideoWhole(
            rmwriter::FrameData(k % 50 == 0 ? 0x00 : 0x40, static_cast<std::size_t>(frame)));
        big.packets.push_back(video);
        if (k % 2 == 0) {
            big.packets.push_back({0, ms, 400, {}, 0, {}});
        }
        ms += 40;
    }
    big.prop.duration = ms;
    std::string bytes = big.Build();
    ASSERT_GT(bytes.size(), std::size_t{32} << 20);
    // A run of zeros at three fifths of the data: a gap, and the analysis stops there.
    bytes.replace(bytes.size() / 5 * 3, 5000, 5000, '\0');
    rmwriter::TempDir dir;
    for (const char* folder : {"a", "b"}) {
        fs::create_directory(dir / folder);
        rmwriter::WriteFileBytes(dir.Path() / folder / "big.rm", bytes);
    }
    const ToolRun alone = RunTool(dir, "--format json a/big.rm");
    const ToolRun both = RunTool(dir, "--format json --jobs 1 a b");
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out.substr(0, both.out.find('\n') + 1), alone.out);
    const QJsonObject json = ByName(alone.out).at("big.rm");
    EXPECT_EQ(json["measured"]["gaps_count"].toInteger(), 1);
    EXPECT_EQ(json["analysis"]["stopped"]["reason"].toString(), "damaged");
}

} // namespace
