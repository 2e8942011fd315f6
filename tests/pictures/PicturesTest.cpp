// SPDX-License-Identifier: GPL-3.0-or-later
// The keyframes' pictures: found through the index, decoded alone, drawn into a contact sheet
// and written by korvane-report --contact-sheet and --thumbnails.
#include "decode/Keyframes.h"
#include "pictures/ContactSheet.h"
#include "tests/app/ToolRun.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using apptest::Quoted;
using apptest::RunTool;
using rmwriter::RmBuilder;

// Reads the sample from disk anew for each call, so a test may overwrite or move its bytes without
// touching what another test gets.
std::vector<std::uint8_t> SampleBytes() {
    const std::string bytes = rmwriter::ReadFileBytes(KORVANE_SAMPLE_FILE);
    return {bytes.begin(), bytes.end()};
}

// How much the picture's pixels vary: 0 for a picture of one colour.
int Spread(const QImage& image, const QRect& box) {
    // The limits start crossed, so the first pixel sampled sets both. A box that holds no pixel
    // would give 0 - 255 = -255, not 0. Every third pixel of every third row is enough here, and
    // the bounds are inclusive because QRect's right() and bottom() are the last column and row
    // inside it. The box must lie within the image.
    int low = 255;
    int high = 0;
    for (int y = box.top(); y <= box.bottom(); y += 3) {
        for (int x = box.left(); x <= box.right(); x += 3) {
            const int grey = qGray(image.pixel(x, y));
            low = std::min(low, grey);
            high = std::max(high, grey);
        }
    }
    return high - low;
}

// The expected times are those of the keyframes nearest the middles of equal stretches of the
// playing time. Three of 24000 ms give stretches of 8000 ms with middles at 4000, 12000 and 20000.
// Six give middles at 2000, 6000 and so on, each halfway between two keyframes, and the earlier
// one is taken.
TEST(Keyframes, SpreadOverThePlayingTime) {
    const std::vector<decode::KeyframeSpot> every4s = {{0, 10},     {4000, 20},  {8000, 30},
                                                       {12000, 40}, {16000, 50}, {20000, 60}};
    struct Case {
        int count;
        std::int32_t durationMs;
        std::vector<std::int32_t> times;
    };
    // In the last case the duration falls back to 20000 ms, so the two middles are 5000 and 15000
    // and the nearest keyframes stand at 4000 and 16000.
    const Case cases[] = {
        {1, 24000, {12000}},
        {3, 24000, {4000, 12000, 20000}},
        {6, 24000, {0, 4000, 8000, 12000, 16000, 20000}},
        // More pictures than keyframes: each keyframe once.
        {16, 24000, {0, 4000, 8000, 12000, 16000, 20000}},
        // No duration announced: the last keyframe's time stands for it.
        {2, 0, {4000, 16000}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> times;
        for (const auto& spot : decode::SpreadKeyframes(every4s, c.durationMs, c.count)) {
            times.push_back(spot.timestampMs);
        }
        EXPECT_EQ(times, c.times) << c.count << " of " << c.durationMs << " ms";
    }
    // No keyframes is a plain empty result, whatever the count asked for.
    EXPECT_TRUE(decode::SpreadKeyframes({}, 1000, 4).empty());
}

TEST(Keyframes, NearestToGivenTimes) {
    // Out of time order on purpose: the result has to come sorted even when the spots do not.
    const std::vector<decode::KeyframeSpot> every4s = {{8000, 30}, {0, 10}, {4000, 20}};
    struct Case {
        std::vector<std::int32_t> at;
        std::vector<std::int32_t> times;
    };
    // In the second case 1999 and 2000 both go to the keyframe at 0 and 2001 goes to 4000, so
    // three times asked give two keyframes.
    const Case cases[] = {
        {{0}, {0}},
        {{1999, 2000, 2001}, {0, 4000}}, // the earlier of two as near; each keyframe once
        {{9000, 3000}, {4000, 8000}},    // in time order, whatever the order asked
        {{2147483647}, {8000}},          // past the end: the last
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> times;
        for (const auto& spot : decode::NearestKeyframes(every4s, c.at)) {
            times.push_back(spot.timestampMs);
        }
        // The first time asked names the case in a failure, so a case needs at least one.
        EXPECT_EQ(times, c.times) << c.at.front();
    }
    EXPECT_TRUE(decode::NearestKeyframes({}, {1000}).empty());
}

TEST(Keyframes, FoundByTheWalkDecodedAlone) {
    const realmedia::Input input = realmedia::Input::Holding(SampleBytes(), "sample");
    const decode::VideoKeyframes video = decode::FindKeyframes(input);
    // noVideo holds the reason when there is nothing to draw and is empty otherwise. The test
    // stops here on a reason, since the rest relies on the stream's description.
    ASSERT_TRUE(video.noVideo.empty()) << video.noVideo;
    EXPECT_FALSE(video.fromIndex); // the sample has no INDX chunk
    EXPECT_EQ(video.codec, "rv20");
    // Has to stop the test when it fails: spots[3] is read below without a bounds check.
    ASSERT_GE(video.spots.size(), 8U);
    std::string why;
    // A side of 0 asks for no scaling, so the picture must come out at the stream's own width and
    // height.
    const auto picture = decode::DecodeKeyframe(input, video, video.spots[3], 0, why);
    ASSERT_TRUE(picture) << why;
    EXPECT_EQ(picture->width, video.width);
    EXPECT_EQ(picture->height, video.height);
    EXPECT_EQ(picture->timestampMs, video.spots[3].timestampMs);
    const QImage image = pictures::ImageOf(*picture);
    // The right size and time do not show that anything was decoded; a picture of one flat colour
    // would pass those checks and fails this one.
    EXPECT_GT(Spread(image, image.rect()), 64);
    // Scaled down to fit a side, in its shape.
    const auto small = decode::DecodeKeyframe(input, video, video.spots[3], 88, why);
    ASSERT_TRUE(small) << why;
    // The longer side, 176, is brought to 88, which is half, so the height of 144 becomes 72.
    EXPECT_EQ(small->width, 88);
    EXPECT_EQ(small->height, 72);
}

TEST(Keyframes, FoundThroughTheIndex) {
    const std::string path = std::string(KORVANE_SAMPLES_DIR) + "/allomani_test.rm";
    // This sample is optional: without it the test is skipped, not failed.
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    const realmedia::Input input = realmedia::Input::Open(path);
    const decode::VideoKeyframes video = decode::FindKeyframes(input);
    ASSERT_TRUE(video.noVideo.empty()) << video.noVideo;
    EXPECT_TRUE(video.fromIndex);
    ASSERT_FALSE(video.spots.empty());
    std::string why;
    // Takes the last keyframe listed, so an index followed only part of the way, or with offsets
    // that drift, would show here.
    const auto picture = decode::DecodeKeyframe(input, video, video.spots.back(), 0, why);
    ASSERT_TRUE(picture) << why;
    EXPECT_GT(Spread(pictures::ImageOf(*picture), QRect(0, 0, picture->width, picture->height)),
              16);
}

TEST(Keyframes, DamagedKeyframeGivesNoPicture) {
    std::vector<std::uint8_t> bytes = SampleBytes();
    // The spot is found while the bytes are still sound and returned by value. The Input is gone
    // when the lambda returns, before the bytes are overwritten. at() throws if there are fewer
    // than four keyframes.
    const decode::KeyframeSpot spot = [&] {
        const realmedia::Input input = realmedia::Input::Viewing(bytes, "sample");
        return decode::FindKeyframes(input).spots.at(3);
    }();
    // The keyframe's packet past its head and the first bytes of its picture.
    const std::size_t length = (std::size_t{bytes[spot.offset + 2]} << 8) | bytes[spot.offset + 3];
    // The length is read high byte first, so 0x03 0xE8 would be 3 * 256 + 232 = 1000, and it
    // counts from the packet's start. Stopping there leaves the next packet as it was, and
    // starting at 24 keeps this one's head readable, so the damage is confined to picture data.
    for (std::size_t i = 24; i < length; ++i) {
        bytes[spot.offset + i] = 0xFF;
    }
    const realmedia::Input input = realmedia::Input::Viewing(bytes, "sample");
    // This second walk supplies the stream's description for the decoder; the spot to decode is
    // still the one found before the damage.
    const decode::VideoKeyframes video = decode::FindKeyframes(input);
    std::string why;
    EXPECT_FALSE(decode::DecodeKeyframe(input, video, spot, 0, why));
    EXPECT_FALSE(why.empty());
}

TEST(Keyframes, FileWithoutVideoOrWithoutDecoderSaysSo) {
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        // The video is the builder's last stream, so removing it leaves a file with audio only.
        b.streams.pop_back();
        const realmedia::Input input = realmedia::Input::Holding(
            [&] {
                const std::string s = b.Build();
                return std::vector<std::uint8_t>(s.begin(), s.end());
            }(),
            "audio");
        EXPECT_EQ(decode::FindKeyframes(input).noVideo, "no RealVideo stream: no pictures to draw");
    }
    std::vector<std::uint8_t> bytes = SampleBytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The view looks into the vector's own memory. Changing bytes in place is fine, but the view
    // must not be used once the vector is moved below.
    const std::size_t at = text.find("VIDORV20");
    ASSERT_NE(at, std::string_view::npos);
    // The two digits follow the six characters "VIDORV", at offsets 6 and 7. Replacing them one
    // for one turns RV20 into RV99 and leaves every size and offset in the file as it was.
    bytes[at + 6] = '9';
    bytes[at + 7] = '9';
    const realmedia::Input input = realmedia::Input::Holding(std::move(bytes), "rv99");
    EXPECT_EQ(decode::FindKeyframes(input).noVideo, "no decoder for RV99: no pictures to draw");
}

TEST(ContactSheetCommand, GridOfTheKeyframesWithTheirTimes) {
    rmwriter::TempDir dir;
    const apptest::ToolRun run =
        RunTool(dir, "--contact-sheet sheet.png --pictures 6 " + Quoted(KORVANE_SAMPLE_FILE));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    QImage sheet;
    ASSERT_TRUE(sheet.load(QString::fromStdString((dir / "sheet.png").string())));
    // Six pictures of 176x144 are three columns of two rows of tiles of 320x261.
    EXPECT_EQ(sheet.width(), 8 + 3 * (320 + 8));
    // Each row takes 261 for the tile, 20 below it and a gap of 8, so 289 in all. The tile's 261
    // is 320 * 144 / 176 = 261.8 with the fraction dropped.
    EXPECT_EQ(sheet.height(), 56 + 2 * (261 + 20 + 8) + 8);
    int drawn = 0;
    for (int i = 0; i < 6; ++i) {
        // Steps of 328 across and 289 down follow from the sizes above: picture 4 is in column 1
        // of row 1, at 336, 345. The box leaves out the 20 rows under the tile, so only the
        // picture itself can count as drawn.
        const QRect tile(8 + (i % 3) * 328, 56 + (i / 3) * 289, 320, 261);
        drawn += Spread(sheet, tile) > 32 ? 1 : 0;
    }
    EXPECT_GE(drawn, 4); // the sample's first and last seconds are plain
}

TEST(ContactSheetCommand, ThumbnailsNamedToSortByTime) {
    rmwriter::TempDir dir;
    // The folder has to exist beforehand; the tool refuses a name that is not a folder.
    std::filesystem::create_directory(dir / "thumbs");
    const apptest::ToolRun run =
        RunTool(dir, "--thumbnails thumbs --pictures 3 " + Quoted(KORVANE_SAMPLE_FILE));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "thumbs")) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order. Sorting by name must give the order of time,
    // and comparing the whole list also catches a file too many.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0001-00h00m08.000s.png", "0002-00h00m28.000s.png",
                                               "0003-00h00m48.083s.png"}));
    QImage picture;
    ASSERT_TRUE(picture.load(QString::fromStdString((dir / "thumbs" / names[0]).string())));
    EXPECT_EQ(picture.size(), QSize(176, 144));
}

// --at picks the keyframes; --format json names each picture with its time, offset and size.
TEST(ContactSheetCommand, ThumbnailsAtTimesListedAsJson) {
    rmwriter::TempDir dir;
    std::filesystem::create_directory(dir / "thumbs");
    const apptest::ToolRun run =
        RunTool(dir, "--thumbnails thumbs --at 9000,28000,99999999 --format json " +
                         Quoted(KORVANE_SAMPLE_FILE));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(apptest::LineCount(run.out), 1) << run.out;
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(record["file"].toString().toStdString(), KORVANE_SAMPLE_FILE);
    const QJsonArray thumbnails = record["thumbnails"].toArray();
    // Has to stop the test on another count, as the loop indexes the three expected times by it.
    ASSERT_EQ(thumbnails.size(), 3);
    const std::int32_t times[] = {8000, 28000, 58000};
    for (qsizetype i = 0; i < thumbnails.size(); ++i) {
        const QJsonObject thumbnail = thumbnails[i].toObject();
        EXPECT_EQ(thumbnail["ms"].toInt(), times[i]);
        EXPECT_GT(thumbnail["offset"].toInteger(), 0);
        QImage picture;
        ASSERT_TRUE(picture.load(
            QString::fromStdString((dir / thumbnail["path"].toString().toStdString()).string())));
        EXPECT_EQ(picture.size(), QSize(thumbnail["width"].toInt(), thumbnail["height"].toInt()));
    }
    // The offsets are where the pictures' keyframes begin: the same as the walk finds.
    const realmedia::Input input = realmedia::Input::Holding(SampleBytes(), "sample");
    // The middle one of the three times asked above, so its only spot is compared with
    // thumbnails[1].
    const auto spots = decode::NearestKeyframes(decode::FindKeyframes(input).spots, {28000});
    ASSERT_EQ(spots.size(), 1U);
    EXPECT_EQ(thumbnails[1].toObject()["offset"].toInteger(), static_cast<qint64>(spots[0].offset));
}

TEST(ContactSheetCommand, BadRequestsAndFilesWithoutPictures) {
    rmwriter::TempDir dir;
    RmBuilder audio = RmBuilder::AudioAndVideo();
    audio.streams.pop_back();
    rmwriter::WriteFileBytes(dir / "audio.rm", audio.Build());
    // Becomes "0,1,...,255,", and the "0" added in the case below closes the list. That makes 257
    // entries with none empty and each in range.
    std::string many;
    for (int i = 0; i < 256; ++i) {
        many += std::to_string(i) + ",";
    }
    struct Case {
        std::string arguments;
        int status;
        std::string error;
    };
    // Status 2 is a request refused for its arguments, 1 a request in order whose file gives no
    // picture. As audio.rm has no video, a 2 also shows that the arguments are judged first.
    // 2147483648 is one more than a signed 32-bit time can hold.
    const Case cases[] = {
        {"--contact-sheet sheet.jpg audio.rm", 2, "is not a .png name"},
        {"--contact-sheet audio.rm audio.rm", 2, "audio.rm"},
        {"--contact-sheet sheet.png --pictures 0 audio.rm", 2, "--pictures needs"},
        {"--contact-sheet sheet.png audio.rm audio.rm", 2, "reads one FILE, 2 given"},
        {"--thumbnails nowhere audio.rm", 2, "is not a folder"},
        {"--contact-sheet sheet.png audio.rm", 1, "audio.rm: no RealVideo stream"},
        {"--contact-sheet sheet.png missing.rm", 1, "missing.rm"},
        {"--contact-sheet sheet.png --at 1,,2 audio.rm", 2, "--at needs"},
        {"--contact-sheet sheet.png --at -5 audio.rm", 2, "--at needs"},
        {"--contact-sheet sheet.png --at 2147483648 audio.rm", 2, "--at needs"},
        {"--contact-sheet sheet.png --at 5 --pictures 2 audio.rm", 2, "do not go together"},
        {"--contact-sheet sheet.png --at " + many + "0 audio.rm", 2, "--at needs"}, // 257
        {"--check --at 5 audio.rm", 2, "--at goes with"},
        {"--contact-sheet sheet.png --format json audio.rm", 2, "has no JSON form"},
    };
    for (const Case& c : cases) {
        const apptest::ToolRun run = RunTool(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << "\n" << run.err;
        // Neither kind of failure may leave a picture behind. The cases share one folder, so a
        // sheet written by one would make the later ones fail too.
        EXPECT_FALSE(std::filesystem::exists(dir / "sheet.png")) << c.arguments;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application is constructed, which is when Qt picks its platform;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the tests have run. It keeps a reference to argc, which main's own parameter
    // satisfies for that long.
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
