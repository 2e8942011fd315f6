// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/Keyframes.h"

#include "decode/CodecContext.h"
#include "frames/FileFrames.h"
#include "frames/FrameBytes.h"
#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/DataWalk.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"
#include "realmedia/PacketScan.h"
#include "realmedia/ReadHeader.h"
#include "realmedia/StreamLayouts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace decode {

namespace {

// The most INDX chunks followed, and the most packets read after a spot to find its keyframe.
constexpr int kMostIndexChunks = 256;
constexpr int kMostPacketsAfterSpot = 512;
// The most bytes read after a spot: a keyframe of many large packets, and the packets of the
// other streams between them.
constexpr std::uint64_t kMostBytesAfterSpot = std::uint64_t{16} << 20;

// Cuts the MIME type at its first NUL. With no NUL, find gives npos and substr keeps the whole
// string. The view points into mdpr, so it must not outlive it.
std::string_view MimeOf(const realmedia::MdprHeader& mdpr) {
    std::string_view mime = mdpr.mimeType;
    return mime.substr(0, mime.find('\0'));
}

// The codec block of the stream, or of one substream of a multi-rate stream.
std::string_view BlockOf(const realmedia::MdprHeader& mdpr, std::optional<std::int32_t> substream,
                         std::optional<realmedia::MultiRate>& multi) {
    // The decoded table goes into the caller's optional, so a view of one of its blocks is still
    // valid after this function returns.
    multi = realmedia::DecodeMultiRate(mdpr.typeSpecificData);
    if (!multi) {
        return mdpr.typeSpecificData;
    }
    // No substream means the first block. A negative number becomes a huge size_t in the cast,
    // fails the bounds test below and gives an empty block.
    const auto at = static_cast<std::size_t>(substream.value_or(0));
    return at < multi->blocks.size() ? multi->blocks[at] : std::string_view{};
}

// Follows the chain of index chunks from first and appends the entries of those that belong to
// stream. Spots gathered before a chunk that cannot be read stay in the list.
void IndexSpots(realmedia::FileReader& file, std::uint64_t first, std::int16_t stream,
                std::vector<KeyframeSpot>& spots) {
    std::uint64_t at = first;
    for (int visited = 0; at != 0 && visited < kMostIndexChunks; ++visited) {
        realmedia::ByteCursor in(file, at);
        const realmedia::IndexHead head = realmedia::ReadIndexHead(in);
        if (!in.Whole() || head.chunk.id != realmedia::kIndxId) {
            return;
        }
        if (static_cast<std::int16_t>(head.stream) == stream) {
            // The entry count comes from the file, so it is held to the entries that fit between
            // the cursor and the end of the file. The inner min keeps the unsigned subtraction
            // from wrapping when the cursor is past the end.
            const std::uint64_t room =
                (file.Size() - std::min(file.Size(), in.Position())) / realmedia::kIndexEntryBytes;
            const std::uint64_t count = std::min<std::uint64_t>(head.entryCount, room);
            for (std::uint64_t i = 0; i < count; ++i) {
                const realmedia::IndexEntry entry = realmedia::ReadIndexEntry(in);
                if (!in.Whole()) {
                    break;
                }
                spots.push_back({static_cast<std::int32_t>(entry.timestamp), entry.offset});
            }
        }
        // Offsets must rise from chunk to chunk. A nextIndex of 0, the end of the chain, also
        // leaves here.
        if (head.nextIndex <= at) {
            return; // a chain that goes back is not followed round
        }
        at = head.nextIndex;
    }
}

// The slower way to the spots: it goes through the packets with a reader of its own and keeps the
// time and offset of those of stream that carry the keyframe flag.
void WalkSpots(const realmedia::Input& input, std::int16_t stream,
               std::vector<KeyframeSpot>& spots) {
    realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
    const realmedia::WalkPlan plan = realmedia::PlanDataWalk(file);
    realmedia::DataWalk walk(file, plan);
    realmedia::ScanItem item;
    while (walk.Next(item)) {
        if (item.kind == realmedia::ScanItem::Kind::Packet && item.head.stream == stream &&
            (item.head.flags & realmedia::kKeyframeFlag) != 0) {
            spots.push_back({item.head.timestamp, item.head.offset});
        }
    }
}

// av_frame_free wants the address of the pointer, to null it; here it nulls only the deleter's own
// copy.
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

// The keyframe's bytes as the decoder takes them, kept from the walk's hand-on.
class FirstKeyframe final : public frames::FrameSink {
public:
    explicit FirstKeyframe(std::int16_t stream) : m_stream(stream) {}
    // Keeps the first keyframe of m_stream and ignores what comes after it. The bytes are copied
    // because Decode runs only once the reading of packets is over.
    void VideoFrame(std::int16_t stream, std::optional<std::int32_t> lane,
                    const frames::FrameData& frame) override {
        if (done || stream != m_stream || !frame.frame.keyframe) {
            return;
        }
        done = true;
        // A keyframe that was capped or lacks a part still sets done, so DecodeKeyframe reports it
        // as incomplete and does not go on to a later one.
        complete = frame.frame.complete && !frame.capped;
        // The lane is kept because BlockOf needs it to pick the codec block this keyframe was
        // coded with.
        substream = lane;
        timestampMs = frame.frame.timestampMs;
        offset = frame.frame.offset;
        bytes.assign(frame.bytes.begin(), frame.bytes.end());
    }

    bool done = false;
    bool complete = false;
    std::optional<std::int32_t> substream;
    std::int32_t timestampMs = 0;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;

private:
    std::int16_t m_stream;
};

// Opens a new decoder for this one keyframe, sends it as a single packet, takes one picture and
// converts it to RGB24. Each return without a picture sets why first.
std::optional<RgbPicture> Decode(const StreamSetup& setup, const FirstKeyframe& key,
                                 int longestSide, std::string& why) {
    const AVCodec* codec = DecoderOf(setup.codec);
    if (codec == nullptr) {
        why = "no decoder for " + setup.fourcc;
        return std::nullopt;
    }
    CodecContext context = NewCodecContext(*codec, setup, std::int64_t{4096} * 4096, why);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!context || !frame || !packet) {
        why = "out of memory";
        return std::nullopt;
    }
    AVCodecContext& c = *context;
    if (avcodec_open2(&c, codec, nullptr) < 0) {
        why = "the decoder cannot be opened for this stream";
        return std::nullopt;
    }
    // libavcodec may read a little past the end of a packet, so zeroed padding follows the bytes.
    // packet->size leaves the padding out. The packet only borrows this buffer and does not free
    // it, so padded must live until the packet is sent.
    std::vector<std::uint8_t> padded(key.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(key.bytes.begin(), key.bytes.end(), padded.begin());
    packet->data = padded.data();
    packet->size = static_cast<int>(key.bytes.size());
    packet->pts = 0;
    packet->dts = 0;
    packet->flags = AV_PKT_FLAG_KEY;
    int got = avcodec_send_packet(&c, packet.get());
    if (got >= 0) {
        got = avcodec_receive_frame(&c, frame.get());
        // EAGAIN means that the decoder took the packet but holds its picture back, as decoders
        // that reorder frames do. The null packet says that no more input comes, which makes it
        // give the picture up.
        if (got == AVERROR(EAGAIN) && avcodec_send_packet(&c, nullptr) >= 0) {
            got = avcodec_receive_frame(&c, frame.get());
        }
    }
    if (got < 0) {
        why = "the decoder refused the keyframe";
        return std::nullopt;
    }
    // A picture can come out although parts of it were patched over; such a picture counts as a
    // failure here.
    if (frame->decode_error_flags != 0) {
        why = "the keyframe is damaged: the decoder hid errors in it";
        return std::nullopt;
    }
    const AVFrame& out = *frame;
    if (out.width <= 0 || out.height <= 0) {
        why = "the decoder gave an empty picture";
        return std::nullopt;
    }
    int width = out.width;
    int height = out.height;
    // Only shrinks, and keeps the proportions: 640x480 with longestSide 320 gives 480 * 320 / 640
    // = 240, so 320x240. The product is taken in 64 bits so that it cannot overflow, and max keeps
    // a very thin picture at least 1 pixel wide or high: 2000x3 at 100 would otherwise get height
    // 0.
    if (longestSide > 0 && std::max(width, height) > longestSide) {
        if (width >= height) {
            height = std::max(1, static_cast<int>(std::int64_t{height} * longestSide / width));
            width = longestSide;
        } else {
            width = std::max(1, static_cast<int>(std::int64_t{width} * longestSide / height));
            height = longestSide;
        }
    }
    std::unique_ptr<SwsContext, ScaleFree> scale(
        sws_getContext(out.width, out.height, static_cast<AVPixelFormat>(out.format), width, height,
                       AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale) {
        why = "the picture's pixel format cannot be turned into RGB";
        return std::nullopt;
    }
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.timestampMs = key.timestampMs;
    picture.offset = key.offset;
    picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // RGB24 is packed, so only the first plane is used. Its stride is exactly width * 3, which
    // gives rows without padding.
    std::uint8_t* const planes[4] = {picture.rgb.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 3, 0, 0, 0};
    // The whole source picture goes in as one slice, so the number of rows written must be the
    // full output height.
    if (sws_scale(scale.get(), out.data, out.linesize, 0, out.height, planes, strides) != height) {
        why = "the picture cannot be turned into RGB";
        return std::nullopt;
    }
    return picture;
}

} // namespace

// Fills the result step by step and returns early with noVideo set when pictures are ruled out;
// the fields filled up to then keep their values.
VideoKeyframes FindKeyframes(const realmedia::Input& input) {
    VideoKeyframes video;
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(input);
    video.durationMs = std::max(0, chunks.prop.duration);
    realmedia::FileReader file(input, 1 << 16);
    // chosen points into this vector, so it must not be changed while chosen is in use.
    video.mdprs = realmedia::ReadEveryMdpr(file);
    const realmedia::MdprHeader* chosen = nullptr;
    for (const realmedia::MdprHeader& mdpr : video.mdprs) {
        if (frames::IsRealVideo(mdpr.mimeType)) {
            chosen = &mdpr;
            break;
        }
    }
    if (chosen == nullptr) {
        video.noVideo = "no RealVideo stream: no pictures to draw";
        return video;
    }
    video.stream = chosen->streamNumber;
    std::optional<realmedia::MultiRate> multi;
    // With no substream given, a multi-rate stream is described by its first block. DecodeKeyframe
    // reads the setup again for the substream its keyframe came from.
    const StreamSetup setup = ReadStreamSetup(BlockOf(*chosen, std::nullopt, multi));
    // The name falls back from the known codec to the block's four letters, then to the MIME type.
    video.codec = setup.codec != Codec::None ? CodecName(setup.codec)
                  : !setup.fourcc.empty()    ? setup.fourcc
                                             : std::string(MimeOf(*chosen));
    video.width = setup.width;
    video.height = setup.height;
    if (!IsVideo(setup.codec) || DecoderOf(setup.codec) == nullptr) {
        video.noVideo = "no decoder for " + video.codec + ": no pictures to draw";
        return video;
    }
    // The file's own duration comes first; the stream's is used only when that one is 0 or
    // negative.
    if (video.durationMs == 0) {
        video.durationMs = std::max(0, chosen->duration);
    }
    if (chunks.prop.indexOffset > 0) {
        IndexSpots(file, static_cast<std::uint32_t>(chunks.prop.indexOffset), video.stream,
                   video.spots);
    }
    // An index without entries for this stream leaves spots empty, and then the packets are
    // walked. Any entry found in the index is enough to skip the walk.
    video.fromIndex = !video.spots.empty();
    if (!video.fromIndex) {
        WalkSpots(input, video.stream, video.spots);
    }
    if (video.spots.empty()) {
        video.noVideo = "no keyframe in stream " + std::to_string(video.stream);
    }
    return video;
}

std::vector<KeyframeSpot> SpreadKeyframes(const std::vector<KeyframeSpot>& spots,
                                          std::int32_t durationMs, int count) {
    std::vector<KeyframeSpot> sorted = spots;
    // The search below needs time order, while the spots come in file order. The stable sort keeps
    // file order among equal times.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.timestampMs < b.timestampMs; });
    std::vector<KeyframeSpot> chosen;
    if (sorted.empty() || count <= 0) {
        return chosen;
    }
    // Without a duration, the time just after the last keyframe stands for the length.
    const std::int64_t length =
        durationMs > 0 ? durationMs : std::int64_t{sorted.back().timestampMs} + 1;
    std::size_t previous = std::numeric_limits<std::size_t>::max();
    for (int i = 0; i < count; ++i) {
        // The middle of part i, in whole milliseconds: a length of 10000 and a count of 4 give
        // 1250, 3750, 6250 and 8750.
        const std::int64_t target = length * (2 * i + 1) / (2 * std::int64_t{count});
        const auto after = std::lower_bound(
            sorted.begin(), sorted.end(), target,
            [](const KeyframeSpot& spot, std::int64_t t) { return spot.timestampMs < t; });
        auto at = static_cast<std::size_t>(after - sorted.begin());
        // lower_bound gave the first keyframe not before target. The one before it wins when it is
        // as near or nearer: for 3750, of 3500 and 4000, it is 3500. Past the last keyframe, the
        // step back lands on the last, which exists because sorted is not empty.
        if (at == sorted.size() ||
            (at > 0 && target - sorted[at - 1].timestampMs <= sorted[at].timestampMs - target)) {
            --at;
        }
        // The largest size_t means that nothing is chosen yet. With keyframes at 0, 100 and 9000,
        // length 10000 and count 4, the first target takes 100, the second is also nearest 100 and
        // moves on to 9000, and the third finds none left, so two spots are returned.
        if (previous != std::numeric_limits<std::size_t>::max() && at <= previous) {
            at = previous + 1; // each keyframe once: the next one, when there is one
            if (at >= sorted.size()) {
                break;
            }
        }
        chosen.push_back(sorted[at]);
        previous = at;
    }
    return chosen;
}

std::vector<KeyframeSpot> NearestKeyframes(const std::vector<KeyframeSpot>& spots,
                                           const std::vector<std::int32_t>& timesMs) {
    std::vector<KeyframeSpot> sorted = spots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.timestampMs < b.timestampMs; });
    // Marking first and collecting afterwards makes the result independent of the order and
    // repeats in timesMs: 5000, 100, 5100 over keyframes at 0 and 5000 give 0, 5000.
    std::vector<bool> taken(sorted.size(), false);
    for (const std::int32_t t : timesMs) {
        if (sorted.empty()) {
            break;
        }
        const auto after = std::lower_bound(
            sorted.begin(), sorted.end(), t,
            [](const KeyframeSpot& spot, std::int32_t time) { return spot.timestampMs < time; });
        auto at = static_cast<std::size_t>(after - sorted.begin());
        // The differences are taken in 64 bits, since two 32-bit times far apart could overflow an
        // int.
        if (at == sorted.size() || (at > 0 && std::int64_t{t} - sorted[at - 1].timestampMs <=
                                                  std::int64_t{sorted[at].timestampMs} - t)) {
            --at;
        }
        taken[at] = true;
    }
    std::vector<KeyframeSpot> chosen;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (taken[i]) {
            chosen.push_back(sorted[i]);
        }
    }
    return chosen;
}

// Feeds packets from spot.offset on to frameBytes, which hands finished frames to key; the loop
// ends as soon as key has its keyframe. Packets of other streams go through as well and count
// towards both limits.
std::optional<RgbPicture> DecodeKeyframe(const realmedia::Input& input, const VideoKeyframes& video,
                                         const KeyframeSpot& spot, int longestSide,
                                         std::string& why) {
    realmedia::FileReader file(input, 1 << 18);
    FirstKeyframe key(video.stream);
    frames::FileFrameBytes frameBytes(video.mdprs, key);
    std::uint64_t at = spot.offset;
    for (int packets = 0; packets < kMostPacketsAfterSpot && !key.done; ++packets) {
        if (at - spot.offset > kMostBytesAfterSpot) {
            break;
        }
        std::size_t available = realmedia::kLongestPacketHead;
        const std::uint8_t* bytes = file.View(at, available);
        if (bytes == nullptr) {
            // Close to the end of the file the longest head may not fit although a packet is
            // there, so the shorter core is tried before giving up.
            available = realmedia::kPacketHeadCore;
            bytes = file.View(at, available);
            if (bytes == nullptr) {
                break;
            }
        }
        const realmedia::PacketHead head = realmedia::DecodePacketHead(bytes, available, at);
        if (head.objectVersion > 1 ||
            head.length < realmedia::PacketHeadBytes(head.objectVersion)) {
            break; // not a packet: the end of the data, or damage
        }
        frameBytes.Add(head, file);
        at += static_cast<std::uint64_t>(head.packetSize);
    }
    // The packets may run out before a frame is handed on. Finish gives frameBytes a last chance
    // to do so, which is why key.done is tested again after it.
    if (!key.done) {
        frameBytes.Finish();
    }
    if (!key.done) {
        why = "no whole keyframe of stream " + std::to_string(video.stream) + " at offset " +
              std::to_string(spot.offset);
        return std::nullopt;
    }
    if (!key.complete) {
        // This names the offset of the keyframe found, which may lie after spot.offset.
        why = "the keyframe at offset " + std::to_string(key.offset) + " is incomplete";
        return std::nullopt;
    }
    const realmedia::MdprHeader* mdpr = nullptr;
    for (const realmedia::MdprHeader& m : video.mdprs) {
        if (m.streamNumber == video.stream) {
            mdpr = &m;
            break;
        }
    }
    if (mdpr == nullptr) {
        why = "no stream " + std::to_string(video.stream);
        return std::nullopt;
    }
    std::optional<realmedia::MultiRate> multi;
    // multi must stay alive until the setup is read, because the block may be a view into it.
    const StreamSetup setup = ReadStreamSetup(BlockOf(*mdpr, key.substream, multi));
    return Decode(setup, key, longestSide, why);
}

void QuietDecoderLog() {
    av_log_set_level(AV_LOG_QUIET);
}

} // namespace decode
