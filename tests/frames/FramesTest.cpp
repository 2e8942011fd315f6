// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/CarriedSliceTable.h"
#include "frames/FileFrames.h"
#include "frames/FrameAssembler.h"
#include "frames/FrameStats.h"
#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rmwriter;
using frames::Frame;
using frames::PictureType;
using frames::VideoCodec;

namespace {

// Builds packet payloads in memory and checks how they become video frames and then figures.
// ReadSubpacket reads a header, FrameAssembler joins parts into frames, FrameStats counts frames
// and closes GOPs, and FileFrames picks a lane for a packet's stream and substream and feeds it. A
// frame or GOP may stay open until the next one begins, so Finish has to be called before the last
// results are read. Damaged frames are kept and marked incomplete. The check for a slice table at
// the start of a frame stands apart and looks at one payload.
TEST(PictureTypeTest, ReadsTheTypeBitsOfEachCodec) {
    struct Case {
        VideoCodec codec;
        std::uint8_t first;
        char type;
    };
    // The table shows which bits count: for RV10 bit 6, for RV20 the top two, where 00 and 01 are
    // both I, for RV30 bits 3 and 4, and for RV40 bits 5 and 6. In the last two 01 is I, 10 is P
    // and 11 is B, so RV40's 0x60 gives B.
    const Case cases[] = {
        {VideoCodec::RV10, 0x80, 'I'},  {VideoCodec::RV10, 0xC0, 'P'},
        {VideoCodec::RV20, 0x00, 'I'},  {VideoCodec::RV20, 0x40, 'I'},
        {VideoCodec::RV20, 0x80, 'P'},  {VideoCodec::RV20, 0xC0, 'B'},
        {VideoCodec::RV30, 0x08, 'I'},  {VideoCodec::RV30, 0x10, 'P'},
        {VideoCodec::RV30, 0x18, 'B'},  {VideoCodec::RV30, 0x20, '?'}, // a zero bit set
        {VideoCodec::RV40, 0x20, 'I'},  {VideoCodec::RV40, 0x40, 'P'},
        {VideoCodec::RV40, 0x60, 'B'},  {VideoCodec::RV40, 0x80, '?'},
        {VideoCodec::Other, 0x00, '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        EXPECT_EQ(frames::PictureLetter(frames::ReadPictureType(c.codec, &c.first, 1)), c.type);
    }
    // With no bytes there is nothing to read, and the null pointer must not be followed.
    EXPECT_EQ(frames::ReadPictureType(VideoCodec::RV40, nullptr, 0), PictureType::Unknown);
    EXPECT_EQ(frames::CodecOf("RV30"), VideoCodec::RV30);
    EXPECT_EQ(frames::CodecOf("RVTR"), VideoCodec::RV20);
    EXPECT_EQ(frames::CodecOf("MPG4"), VideoCodec::Other);
}

TEST(SubpacketTest, ReadsShortAndLongNumbers) {
    frames::Subpacket sub;
    // 70000 takes a four-byte number and 300 a two-byte one, so one header has both forms; the
    // empty data make the part nothing but its header of 9 bytes.
    const std::string part = VideoPart(2, 70000, 300, 9, "");
    ASSERT_TRUE(frames::ReadSubpacket(reinterpret_cast<const std::uint8_t*>(part.data()),
                                      part.size(), sub));
    EXPECT_EQ(sub.layout, frames::Layout::Partial);
    EXPECT_EQ(sub.sequence, 2);
    EXPECT_EQ(sub.frameBytes, 70000U);
    EXPECT_EQ(sub.second, 300U);
    EXPECT_EQ(sub.picture, 9);
    EXPECT_EQ(sub.headerBytes, 2U + 4 + 2 + 1);
    // Cuts of 0 to 8 bytes fall inside the header, so reading must fail at every one and not take
    // a number from half its bytes.
    for (std::size_t cut = 0; cut < part.size(); ++cut) {
        EXPECT_FALSE(
            frames::ReadSubpacket(reinterpret_cast<const std::uint8_t*>(part.data()), cut, sub))
            << cut;
    }
}

struct In {
    std::int32_t timestamp;
    bool key;
    std::string payload;
};

// What a frame should come out as: timestamp, bytes, type, key, packets, complete.
struct Out {
    std::int32_t timestamp;
    std::uint32_t bytes;
    char type;
    bool key;
    std::uint32_t packets;
    bool complete;
};

// Runs the packets through one assembler, each beginning where the last ended. One Add may append
// no frame, while parts are still to come, or several, when a packet holds more than one.
std::vector<Frame> Assemble(const std::vector<In>& packets, VideoCodec codec = VideoCodec::RV40) {
    frames::FrameAssembler assembler(codec);
    std::vector<Frame> done;
    std::uint64_t offset = 1000;
    for (const In& in : packets) {
        realmedia::PacketHead head;
        head.offset = offset;
        head.timestamp = in.timestamp;
        head.flags = in.key ? realmedia::kKeyframeFlag : 0;
        // A packet's length counts its 12-byte head as well as the payload, and the sum must fit
        // 16 bits.
        head.length = static_cast<std::uint16_t>(12 + in.payload.size());
        assembler.Add(head, reinterpret_cast<const std::uint8_t*>(in.payload.data()),
                      in.payload.size(), done);
        offset += head.length;
    }
    // Hands out the frame still open at the end; the case cut before its last part gets its frame
    // here.
    assembler.Finish(done);
    return done;
}

TEST(FrameAssemblerTest, AssemblesEachLayoutAndKeepsWhatDamageLeaves) {
    struct Case {
        const char* name;
        std::vector<In> packets;
        std::vector<Out> frames;
        VideoCodec codec = VideoCodec::RV40;
    };
    // Cut into pieces of 100 bytes below. The picture type can be read just from the first piece,
    // so a frame that lost it comes out as '?'.
    const std::string i300 = FrameData(kRv40I, 300);
    // A part's numbers are its sequence, the frame's length, the offset of its data and the
    // picture number; a last part gives no offset. Frames are expected with the bytes that
    // arrived: with the middle part lost, 100 + 100 = 200 of 300. The frame whose parts disagree
    // has 100 + 150 = 250 bytes, the length its last part names, and is still incomplete. The
    // VideoMultiple cut to 30 bytes keeps 24 after its 6-byte header.
    const Case cases[] = {
        {"whole frames",
         {{0, true, VideoWhole(FrameData(kRv40I, 50))},
          {40, false, VideoWhole(FrameData(kRv40P, 20))}},
         {{0, 50, 'I', true, 1, true}, {40, 20, 'P', false, 1, true}}},
        {"a frame over three packets",
         {{0, true, VideoPart(1, 300, 0, 5, i300.substr(0, 100))},
          {0, false, VideoPart(2, 300, 100, 5, i300.substr(100, 100))},
          {0, false, VideoLast(3, 300, 5, i300.substr(200))},
          {40, false, VideoWhole(FrameData(kRv40P, 10))}},
         {{0, 300, 'I', true, 3, true}, {40, 10, 'P', false, 1, true}}},
        {"several frames in one packet, each with its timestamp",
         {{80, false,
           VideoMultiple(80, 1, FrameData(kRv40P, 30)) +
               VideoMultiple(120, 2, FrameData(kRv40B, 12)) +
               VideoMultiple(160, 3, FrameData(kRv40P, 7))}},
         {{80, 30, 'P', false, 1, true},
          {120, 12, 'B', false, 1, true},
          {160, 7, 'P', false, 1, true}}},
        // A packet's timestamp is that of the frame whose part opens it: a frame that begins
        // inside a packet has the time of the next one, which its last part opens.
        {"packets that hold the tail of one frame, whole frames and the head of the next",
         {{0, true, VideoPart(1, 150, 0, 1, FrameData(kRv40I, 100))},
          {40, true,
           VideoLast(2, 150, 1, FrameData(0x11, 50)) + VideoMultiple(80, 2, FrameData(kRv40P, 20)) +
               VideoPart(1, 90, 0, 3, FrameData(kRv40P, 60))},
          {120, false,
           VideoLast(2, 90, 3, FrameData(0x11, 30)) +
               VideoPart(1, 120, 0, 4, FrameData(kRv40I, 60))},
          {160, true, VideoLast(2, 120, 4, FrameData(0x11, 60))}},
         // So is its keyframe flag: the second packet's is the first frame's, the last packet's
         // that of the keyframe that begins in the packet before.
         {{40, 150, 'I', true, 2, true},
          {80, 20, 'P', false, 1, true},
          {120, 90, 'P', false, 2, true},
          {160, 120, 'I', true, 2, true}}},
        {"a frame whole in a packet after another has the packet's time: it has none of its own",
         {{40, false,
           VideoLast(1, 20, 1, FrameData(kRv40P, 20)) +
               VideoLast(1, 30, 2, FrameData(kRv40P, 30))}},
         {{40, 20, 'P', false, 1, true}, {40, 30, 'P', false, 1, true}}},
        {"a middle part lost: the time of the last part there",
         {{0, true, VideoPart(1, 300, 0, 5, i300.substr(0, 100))},
          {80, false, VideoLast(3, 300, 5, i300.substr(200))}},
         {{80, 200, 'I', true, 2, false}}},
        {"the first part lost",
         {{0, false, VideoPart(2, 300, 100, 5, i300.substr(100, 100))},
          {0, false, VideoLast(3, 300, 5, i300.substr(200))}},
         {{0, 200, '?', false, 2, false}}},
        {"cut before the last part",
         {{0, true, VideoPart(1, 300, 0, 5, i300.substr(0, 100))}},
         {{0, 100, 'I', true, 1, false}}},
        {"a new frame before the last part of the one before",
         {{0, true, VideoPart(1, 300, 0, 5, i300.substr(0, 100))},
          {40, false, VideoWhole(FrameData(kRv40P, 10))}},
         {{0, 100, 'I', true, 1, false}, {40, 10, 'P', false, 1, true}}},
        {"parts that disagree on the frame's length",
         {{0, true, VideoPart(1, 300, 0, 5, i300.substr(0, 100))},
          {0, false, VideoLast(2, 250, 5, i300.substr(100, 150))}},
         {{0, 250, 'I', true, 2, false}}},
        {"a frame longer than its packet holds",
         {{0, false, VideoMultiple(0, 1, FrameData(kRv40P, 40)).substr(0, 30)}},
         {{0, 24, 'P', false, 1, false}}},
        {"a header cut short ends the open frame's parts",
         {{0, true, VideoPart(1, 300, 0, 5, i300.substr(0, 100))},
          {0, false, VideoPart(2, 300, 100, 5, "").substr(0, 4)}},
         {{0, 100, 'I', true, 1, false}}},
        {"a codec whose headers are not read",
         {{0, true, VideoWhole(FrameData(kRv40I, 5))}},
         {{0, 5, '?', true, 1, true}},
         VideoCodec::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Frame> got = Assemble(c.packets, c.codec);
        ASSERT_EQ(got.size(), c.frames.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(k);
            // Numbers follow the order of output from 0, and incomplete frames take one too.
            EXPECT_EQ(got[k].number, static_cast<std::int64_t>(k));
            EXPECT_EQ(got[k].timestampMs, c.frames[k].timestamp);
            EXPECT_EQ(got[k].bytes, c.frames[k].bytes);
            EXPECT_EQ(frames::PictureLetter(got[k].type), c.frames[k].type);
            EXPECT_EQ(got[k].keyframe, c.frames[k].key);
            EXPECT_EQ(got[k].packets, c.frames[k].packets);
            EXPECT_EQ(got[k].complete, c.frames[k].complete);
        }
    }
}

Frame MakeFrame(std::int64_t number, std::int32_t ms, std::uint32_t bytes, bool key,
                PictureType type, bool complete = true) {
    Frame f;
    f.number = number;
    f.timestampMs = ms;
    f.bytes = bytes;
    f.keyframe = key;
    f.type = type;
    f.complete = complete;
    return f;
}

TEST(FrameStatsTest, GopsRunFromKeyframeToKeyframeAndTheLastOneStepPastItsEnd) {
    // The last argument has the frames and GOPs kept in lists, whose sizes are checked at the end;
    // with false the frame list stays empty, as a later test shows.
    frames::FrameStats stats(1, std::nullopt, VideoCodec::RV40, true);
    // A P frame before the first keyframe, then GOPs of 3 and 2 frames, every 40 ms.
    const Frame input[] = {
        MakeFrame(0, 0, 100, false, PictureType::P),
        MakeFrame(1, 40, 1000, true, PictureType::I),
        MakeFrame(2, 80, 100, false, PictureType::P),
        MakeFrame(3, 120, 50, false, PictureType::B, false),
        MakeFrame(4, 160, 900, true, PictureType::I),
        MakeFrame(5, 200, 100, false, PictureType::Unknown),
    };
    std::vector<frames::Gop> closed;
    for (const Frame& f : input) {
        // Add returns the GOP that this frame closes, or null. It is copied at once, so nothing
        // depends on how long the pointer stays good. The first keyframe closes nothing, because
        // the P frame before it belongs to no GOP.
        if (const frames::Gop* gop = stats.Add(f)) {
            closed.push_back(*gop);
        }
    }
    ASSERT_EQ(closed.size(), 1U);
    EXPECT_EQ(closed[0].frames, 3);
    EXPECT_EQ(closed[0].ms, 120);
    const frames::Gop* last = stats.Finish();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->frames, 2);
    EXPECT_EQ(last->ms, 80); // 200 + one 40 ms step - 160
    EXPECT_EQ(last->bytes, 1000U);
    ASSERT_TRUE(last->bitrate);
    EXPECT_DOUBLE_EQ(*last->bitrate, 100000.0);

    // Read after Finish, so that the last GOP is in the figures.
    const frames::StreamFrames& f = stats.Figures();
    EXPECT_EQ(f.count, 6);
    EXPECT_EQ(f.i, 2);
    EXPECT_EQ(f.p, 2);
    EXPECT_EQ(f.b, 1);
    EXPECT_EQ(f.unknown, 1);
    EXPECT_EQ(f.incomplete, 1);
    EXPECT_EQ(f.keyframes, 2);
    ASSERT_TRUE(f.fps);
    // Five steps over 200 ms make 40 ms a frame: the span counts steps, not the six frames.
    EXPECT_DOUBLE_EQ(*f.fps, 25.0);
    ASSERT_TRUE(f.keyframeIntervals);
    // Two keyframes give one interval, 160 - 40; the stretch after the last keyframe is not one,
    // or the least would be 80.
    EXPECT_EQ(f.keyframeIntervals->min, 120);
    ASSERT_TRUE(f.gops);
    EXPECT_EQ(f.gops->count, 2);
    EXPECT_DOUBLE_EQ(f.gops->frames.avg, 2.5);
    EXPECT_DOUBLE_EQ(f.gops->ms.min, 80);
    EXPECT_DOUBLE_EQ(f.gops->ms.max, 120);
    // 1000 + 100 + 50: the incomplete frame's bytes count too.
    EXPECT_DOUBLE_EQ(f.gops->bytes.max, 1150);
    EXPECT_EQ(f.gops->longestStartMs, 40);
    ASSERT_TRUE(f.gops->bitrate);
    EXPECT_DOUBLE_EQ(f.gops->bitrate->min, 1150 * 8000.0 / 120);
    EXPECT_EQ(f.frames.size(), 6U);
    EXPECT_EQ(f.gopList.size(), 2U);
}

// The last GOP ends a mean step of 33.33 ms after its last frame: its ms shows whole, its bitrate
// is of the exact length, not of the rounded one (which was 0.25 % off here).
TEST(FrameStatsTest, TheLastGopsBitrateIsOfItsExactLength) {
    frames::FrameStats stats(1, std::nullopt, VideoCodec::RV40, false);
    for (const std::int32_t ms : {0, 33, 67, 100}) {
        // ms / 33 cuts to 0, 1, 2 and 3, the frame numbers. Just the first is a keyframe, so one
        // GOP holds the four frames and Finish closes it.
        stats.Add(MakeFrame(ms / 33, ms, 1000, ms == 0, PictureType::I));
    }
    const frames::Gop* last = stats.Finish();
    ASSERT_NE(last, nullptr);
    // 100 + 33.33 = 133.33, shown as 133. Over the exact length 4000 bytes make 240000 bits/s;
    // over 133 ms they would make about 240602.
    EXPECT_EQ(last->ms, 133);
    ASSERT_TRUE(last->bitrate);
    EXPECT_DOUBLE_EQ(*last->bitrate, 4000 * 8000.0 / (100 + 100.0 / 3));
}

TEST(FrameStatsTest, AStreamWithoutKeyframesHasNoGops) {
    frames::FrameStats stats(1, std::nullopt, VideoCodec::RV10, false);
    stats.Add(MakeFrame(0, 0, 10, false, PictureType::P));
    // Without a keyframe no GOP was opened, so there is none to close.
    EXPECT_EQ(stats.Finish(), nullptr);
    EXPECT_FALSE(stats.Figures().gops);
    EXPECT_FALSE(stats.Figures().fps); // one frame has no rate
    EXPECT_TRUE(stats.Figures().frames.empty());
}

// The substreams of a multi-rate stream are assembled apart, by the packet group byte.
TEST(FileFramesTest, EachSubstreamOfAMultiRateStreamHasItsOwnFrames) {
    // An audio stream beside the video shows that LaneOf gives null for a stream whose frames are
    // not read.
    realmedia::MdprHeader audio;
    audio.streamNumber = 0;
    audio.mimeType = "audio/x-pn-realaudio";
    realmedia::MdprHeader video;
    video.streamNumber = 1;
    video.mimeType = "video/x-pn-multirate-realvideo";
    video.typeSpecificData = rmwriter::MultiRateBlock(
        {0, 1}, {rmwriter::VideoBlock(176, 144, 15, 0), rmwriter::VideoBlock(352, 288, 25, 0)});
    frames::FileFrames file({audio, video});
    const auto headOf = [](std::int16_t stream, std::uint16_t group) {
        realmedia::PacketHead head;
        head.stream = stream;
        head.group = group;
        head.flags = realmedia::kKeyframeFlag;
        return head;
    };
    EXPECT_EQ(file.LaneOf(headOf(0, 0)), nullptr);
    ASSERT_NE(file.LaneOf(headOf(1, 0)), nullptr);
    // Looks the lane up for each packet and follows the pointer unchecked, so it may be used just
    // for groups that have one.
    const auto feed = [&](std::uint16_t group, std::int32_t ms, const std::string& payload) {
        realmedia::PacketHead head = headOf(1, group);
        head.timestamp = ms;
        file.Add(*file.LaneOf(head), head, reinterpret_cast<const std::uint8_t*>(payload.data()),
                 payload.size());
    };
    // Group 2 x (1 + 1) = 4 is the second substream; a substream's frame split across the
    // other's packets still comes together.
    feed(0, 0, VideoPart(1, 20, 0, 1, FrameData(kRv40I, 10)));
    feed(4, 0, VideoWhole(FrameData(kRv40I, 33)));
    feed(0, 0, VideoLast(2, 20, 1, FrameData(0x11, 10)));
    feed(4, 40, VideoWhole(FrameData(kRv40P, 5)));
    file.Finish();
    const std::vector<frames::StreamFrames> streams = file.Streams();
    ASSERT_EQ(streams.size(), 2U);
    EXPECT_EQ(streams[0].substream, 0);
    EXPECT_EQ(streams[0].count, 1);
    EXPECT_EQ(streams[0].bytes, 20U);
    EXPECT_EQ(streams[0].incomplete, 0);
    EXPECT_EQ(streams[1].substream, 1);
    EXPECT_EQ(streams[1].count, 2);
    EXPECT_EQ(streams[1].i, 1);
    EXPECT_EQ(streams[1].p, 1);
}

// A payload whose one subpacket holds a whole frame that begins with a slice table: a demuxer's
// output copied back into RealMedia. The frame's own parts, and a frame's real first bytes, are
// no such table.
TEST(CarriedSliceTableTest, FoundOnlyInAFrameOfOnePartThatBeginsWithOne) {
    using Bytes = std::vector<std::uint8_t>;
    const Bytes oneSlice = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x00, 0x00, 0x84};
    const Bytes twoSlices = {0x01, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9};
    // As ffmpeg's muxer writes a frame: the last part, numbered 1, of the frame's length.
    const auto lastPart = [](const Bytes& data) {
        // One byte holds the length, so the data must stay below 256 bytes.
        const auto n = static_cast<std::uint8_t>(data.size());
        // Both numbers of the header are the frame's length, so the part reaches from the frame's
        // start to its end although its layout is that of a last part.
        Bytes payload = {0x81, 0x81, 0x40, n, 0x40, n, 0x07};
        payload.insert(payload.end(), data.begin(), data.end());
        return payload;
    };
    const auto whole = [](const Bytes& data) {
        Bytes payload = {0x40, 0x01};
        payload.insert(payload.end(), data.begin(), data.end());
        return payload;
    };
    const auto with = [](Bytes data, std::size_t at, std::uint8_t value) {
        data[at] = value;
        return data;
    };
    struct Case {
        const char* what;
        Bytes payload;
        bool carries;
    };
    // In twoSlices byte 13 starts the second offset, 2. Set to 0 it does not rise above the first,
    // and set to 3 it is past the end, since three bytes follow the table and offsets run from 0
    // to 2. A table with no data after it is refused as well.
    const Case cases[] = {
        {"one slice, as ffmpeg writes it", lastPart(oneSlice), true},
        {"two slices", lastPart(twoSlices), true},
        {"a whole-frame subpacket", whole(oneSlice), true},
        {"the frame's own first bytes", lastPart({0x44, 0x00, 0x00, 0x84, 0x0E, 0x04, 0x83}),
         false},
        {"a marker that is not 1", lastPart(with(oneSlice, 1, 2)), false},
        {"a first offset that is not 0", lastPart(with(oneSlice, 5, 1)), false},
        {"offsets that do not rise", lastPart(with(twoSlices, 13, 0)), false},
        {"an offset past the data", lastPart(with(twoSlices, 13, 3)), false},
        {"a table as long as the frame", lastPart({0x00, 1, 0, 0, 0, 0, 0, 0, 0}), false},
        {"a first part of several",
         {0x01, 0x81, 0x40, 0x20, 0x40, 0x00, 0x07, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0x44},
         false},
        {"a header cut short", {0x81, 0x81, 0x40}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frames::CarriesSliceTable(c.payload.data(), c.payload.size(), c.payload.size()),
                  c.carries)
            << c.what;
    }
    // Only the start of a large payload is viewed; the frame's length is the payload's.
    Bytes large = lastPart(oneSlice);
    // The view of 16 bytes holds the 7-byte header and the 9-byte table and none of the 4 data
    // bytes, so the answer must rest on the full size of 20 to see that data follow the table.
    EXPECT_TRUE(frames::CarriesSliceTable(large.data(), 16, large.size()));
}

} // namespace
