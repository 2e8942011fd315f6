// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/FileDecode.h"

#include "frames/FileFrames.h"
#include "frames/LaneTable.h"
#include "measure/StreamMeasure.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <utility>

namespace decode {

namespace {

// Routes a file's walk into one decoder per lane, a lane being a stream or one substream of a
// multi-rate stream. FileDecoder's constructor builds the streams from their MDPR headers and
// opens first lanes; LaneOf opens others when their data arrives. Video comes in as whole frames
// and audio as packets, and the decoders answer through Reported, which keeps the counts and tells
// the observer. Finish must come last, as it ends the decoders before it reads their totals and
// works out the stretches that play.
std::string_view MimeOf(const realmedia::MdprHeader& mdpr) {
    std::string_view mime = mdpr.mimeType;
    return mime.substr(0, mime.find('\0'));
}

// Ignores case. The size test must come first, because std::equal reads as many characters of text
// as head has; the casts keep tolower from getting a negative value.
bool StartsWith(std::string_view text, std::string_view head) {
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

// Held by pointer so that its address stays put: the decoder's callback and m_playing both keep
// it.
struct FileDecoder::Lane {
    StreamSummary summary;
    std::unique_ptr<StreamDecoder> decoder;
    // The playing lane: each frame's time and whether it decoded, by frame number.
    std::vector<std::pair<std::int32_t, bool>> played;
};

struct FileDecoder::Stream {
    std::int16_t number = 0;
    bool video = false;
    bool multiRate = false;
    // A view that LaneOf may still read during the walk, so the header text behind it must outlive
    // the decoder.
    std::string_view mime;
    std::vector<std::uint16_t> ruleSubstreams;
    // Runs parallel to lanes: setups[i] describes lanes[i], and a lane not made yet is null.
    std::vector<StreamSetup> setups;          // of each lane that may be made
    std::vector<std::unique_ptr<Lane>> lanes; // made as their packets come, the first at once
};

FileDecoder::FileDecoder(const std::vector<realmedia::MdprHeader>& streams,
                         const DecodeOptions& options, DecodeObserver* observer)
    : m_options(options), m_observer(observer) {
    // The lanes are the frames' lanes (frames::LanesOf), for the audio streams too.
    const frames::LaneTable table = frames::LanesOf(
        streams, frames::LaneTables(streams), [](const realmedia::MdprHeader& mdpr) {
            const std::string_view mime = MimeOf(mdpr);
            // Not audio or video: a logical stream, events, an image map ...
            return StartsWith(mime, "video/") || StartsWith(mime, "audio/");
        });
    for (const frames::LaneStream& lanes : table.streams) {
        const realmedia::MdprHeader& mdpr = streams[lanes.chunk];
        const std::string_view mime = MimeOf(mdpr);
        const bool video = StartsWith(mime, "video/");
        auto stream = std::make_unique<Stream>();
        stream->number = mdpr.streamNumber;
        stream->video = video;
        stream->mime = mime;
        stream->multiRate = lanes.multiRate;
        stream->ruleSubstreams = lanes.ruleSubstreams;
        const bool realMedia =
            video ? frames::IsRealVideo(mdpr.mimeType)
                  : StartsWith(mime, "audio/x-pn-realaudio") || StartsWith(mime, "audio/x-ralf");
        // Only RealMedia's own formats have their block parsed; others get a default setup, which
        // still keeps a place in step with the lanes.
        for (const std::string_view block : lanes.blocks) {
            stream->setups.push_back(realMedia ? ReadStreamSetup(block) : StreamSetup{});
        }
        stream->lanes.resize(lanes.blocks.size());
        // Taken before the push_back below, so the size is the place the new stream will get.
        m_streamOf.Add(mdpr.streamNumber) =
            realmedia::CheckedNarrow<std::uint32_t>(m_streams.size(), "stream count");
        m_streams.push_back(std::move(stream));
        if (!lanes.blocks.empty()) {
            LaneOf(*m_streams.back(), 0); // every stream is listed by its first lane
        }
    }
    // The stretches that play are those of the first video stream, else the first audio one.
    for (const bool video : {true, false}) {
        for (const auto& stream : m_streams) {
            for (const auto& lane : stream->lanes) {
                if (m_playing == nullptr && stream->video == video && lane && lane->decoder) {
                    m_playing = lane.get();
                }
            }
        }
    }
}

// A negative substream number cast to size_t becomes huge and ends at the range test too.
FileDecoder::Lane* FileDecoder::LaneOf(Stream& stream, std::size_t at) {
    if (at >= stream.lanes.size()) {
        return nullptr; // a substream the table does not describe, or one left out
    }
    std::unique_ptr<Lane>& lane = stream.lanes[at];
    if (lane) {
        return lane.get();
    }
    lane = std::make_unique<Lane>();
    StreamSummary& summary = lane->summary;
    summary.stream = stream.number;
    if (stream.multiRate) {
        summary.substream = static_cast<std::int32_t>(at);
    }
    summary.video = stream.video;
    const StreamSetup& setup = stream.setups[at];
    // The name falls back from the known codec to the setup's four letters, then to the MIME type,
    // so the summary and the noDecoder text have something to show.
    summary.codec = setup.codec != Codec::None ? CodecName(setup.codec)
                    : !setup.fourcc.empty()    ? setup.fourcc
                                               : std::string(stream.mime);
    Lane* const raw = lane.get();
    if (setup.codec != Codec::None) {
        // The callback captures the Lane's own address, which remains valid when the unique_ptr
        // moves. Open writes its reason straight into the summary.
        lane->decoder = StreamDecoder::Open(
            setup, m_options, [this, raw](const FrameReport& frame) { Reported(*raw, frame); },
            summary.noDecoder);
    } else {
        summary.noDecoder = "no decoder for " + summary.codec;
    }
    summary.hasDecoder = lane->decoder != nullptr;
    return raw;
}

FileDecoder::~FileDecoder() = default;

// Called by a lane's decoder for a frame whose outcome is known. A concealed frame counts as
// decoded and as concealed, so decoded + errors + skipped covers the reports without counting one
// twice.
void FileDecoder::Reported(Lane& lane, const FrameReport& frame) {
    StreamSummary& summary = lane.summary;
    switch (frame.outcome) {
    case Outcome::Ok:
        ++summary.decoded;
        break;
    case Outcome::Concealed:
        ++summary.decoded;
        ++summary.concealed;
        break;
    case Outcome::Error:
        ++summary.errors;
        break;
    case Outcome::Skipped:
        ++summary.skipped;
        break;
    }
    if ((frame.outcome == Outcome::Error || frame.outcome == Outcome::Concealed) &&
        !summary.firstErrorMs) {
        summary.firstErrorMs = frame.timestampMs;
    }
    // Indexed by frame number because reports may come out of order. If frame 5 is reported when
    // three entries exist, 3 and 4 are filled in as not decoded with frame 5's time, until their
    // own reports overwrite them.
    if (&lane == m_playing && frame.number >= 0) {
        const auto at = static_cast<std::size_t>(frame.number);
        if (lane.played.size() <= at) {
            lane.played.resize(at + 1, {frame.timestampMs, false});
        }
        lane.played[at] = {frame.timestampMs,
                           frame.outcome == Outcome::Ok || frame.outcome == Outcome::Concealed};
    }
    // Last, so the observer sees a summary that already includes this frame.
    if (m_observer != nullptr) {
        m_observer->Decoded(summary, frame);
    }
}

void FileDecoder::VideoFrame(std::int16_t stream, std::optional<std::int32_t> substream,
                             const frames::FrameData& frame) {
    const std::uint32_t* place = m_streamOf.Find(stream);
    if (place == nullptr) {
        return;
    }
    Lane* lane = LaneOf(*m_streams[*place], substream ? static_cast<std::size_t>(*substream) : 0);
    if (lane == nullptr) {
        return;
    }
    // Counted before the decoder test, so a stream that cannot be decoded still shows how many
    // frames it has.
    ++lane->summary.frames;
    const frames::Frame& f = frame.frame;
    if (lane->decoder) {
        lane->decoder->Video(f.number, f.timestampMs, f.offset, f.keyframe, frame.bytes,
                             frame.capped);
    }
}

void FileDecoder::Packet(const frames::PacketData& packet) {
    const std::uint32_t* place = m_streamOf.Find(packet.head.stream);
    if (place == nullptr) {
        return;
    }
    Stream& stream = *m_streams[*place];
    // Video reaches its decoder through VideoFrame; feeding its packets here as well would be
    // wrong.
    if (stream.video) {
        return;
    }
    Lane* lane = LaneOf(
        stream, stream.multiRate ? measure::SubstreamOf(packet.head, stream.ruleSubstreams) : 0);
    if (lane != nullptr && lane->decoder) {
        lane->decoder->AudioPacket(packet.payload,
                                   (packet.head.flags & realmedia::kKeyframeFlag) != 0,
                                   packet.head.timestamp, packet.head.offset);
    }
}

FileDecodeResult FileDecoder::Finish() {
    FileDecodeResult result;
    for (const auto& stream : m_streams) {
        for (const auto& lane : stream->lanes) {
            if (!lane) {
                continue; // no packet of its substream came
            }
            StreamSummary& summary = lane->summary;
            if (lane->decoder) {
                // Before the reads below, so that frames the decoder reports while finishing are
                // in the counts and in played.
                lane->decoder->Finish();
                summary.samples = lane->decoder->Samples();
                summary.md5 = lane->decoder->AudioMd5();
                summary.stopped = lane->decoder->Stopped();
            }
            if (!stream->video) {
                // An audio stream's frames are the decoder's, as the packets give them.
                summary.frames = summary.decoded + summary.errors + summary.skipped;
            }
            result.streams.push_back(summary);
        }
    }
    // Joins runs of decoded frames, in frame order. Frames at 0, 40, 80, 120 and 160 ms with the
    // one at 80 failing give 0-80 and 120-160: a failing frame's time closes the stretch, and the
    // last stretch ends at its last frame's time. A lone good frame at the end gives a stretch of
    // zero length.
    if (m_playing != nullptr) {
        std::optional<PlayStretch> open;
        for (const auto& [time, ok] : m_playing->played) {
            if (ok && !open) {
                open = PlayStretch{time, time};
            } else if (!ok && open) {
                open->toMs = time;
                result.plays.push_back(*open);
                open.reset();
            } else if (ok) {
                open->toMs = time;
            }
        }
        if (open) {
            result.plays.push_back(*open);
        }
    }
    return result;
}

// The headers are read in a pass of their own, since FileDecoder needs the streams before the
// first packet. The streams vector is declared before the decoder and so outlives the views the
// decoder keeps.
FileDecodeResult DecodeFile(const realmedia::Input& input, const DecodeOptions& options,
                            DecodeObserver* observer, const std::atomic<int>* stop) {
    std::vector<realmedia::MdprHeader> streams;
    {
        realmedia::FileReader reader(input, 1 << 16);
        streams = realmedia::ReadEveryMdpr(reader);
    }
    FileDecoder decoder(streams, options, observer);
    frames::WalkFrameBytes(input, decoder, stop);
    return decoder.Finish();
}

} // namespace decode
