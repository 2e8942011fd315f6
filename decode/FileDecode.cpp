// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/FileDecode.h"

#include "frames/FileFrames.h"
#include "measure/StreamMeasure.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <utility>

namespace decode {

namespace {

std::string_view MimeOf(const realmedia::MdprHeader& mdpr) {
    std::string_view mime = mdpr.mimeType;
    return mime.substr(0, mime.find('\0'));
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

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
    std::vector<std::uint16_t> ruleSubstreams;
    std::vector<std::unique_ptr<Lane>> lanes;
};

FileDecoder::FileDecoder(const std::vector<realmedia::MdprHeader>& streams,
                         const DecodeOptions& options, DecodeObserver* observer)
    : m_observer(observer) {
    for (const realmedia::MdprHeader& mdpr : streams) {
        const bool seen = std::any_of(m_streams.begin(), m_streams.end(), [&](const auto& s) {
            return s->number == mdpr.streamNumber;
        });
        const std::string_view mime = MimeOf(mdpr);
        const bool video = StartsWith(mime, "video/");
        if (seen || (!video && !StartsWith(mime, "audio/"))) {
            continue; // not audio or video: a logical stream, events, an image map ...
        }
        auto stream = std::make_unique<Stream>();
        stream->number = mdpr.streamNumber;
        stream->video = video;
        std::vector<std::string_view> blocks;
        if (const auto multi = realmedia::DecodeMultiRate(mdpr.typeSpecificData)) {
            stream->multiRate = true;
            stream->ruleSubstreams = multi->ruleSubstreams;
            blocks = multi->blocks;
        } else {
            blocks.push_back(mdpr.typeSpecificData);
        }
        const bool realMedia =
            video ? frames::IsRealVideo(mdpr.mimeType) : StartsWith(mime, "audio/x-pn-realaudio");
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            auto lane = std::make_unique<Lane>();
            StreamSummary& summary = lane->summary;
            summary.stream = mdpr.streamNumber;
            if (stream->multiRate) {
                summary.substream = static_cast<std::int32_t>(i);
            }
            summary.video = video;
            const StreamSetup setup = realMedia ? ReadStreamSetup(blocks[i]) : StreamSetup{};
            summary.codec = setup.codec != Codec::None ? CodecName(setup.codec)
                            : !setup.fourcc.empty()    ? setup.fourcc
                                                       : std::string(mime);
            Lane* const raw = lane.get();
            if (setup.codec != Codec::None) {
                lane->decoder = StreamDecoder::Open(
                    setup, options,
                    [this, raw](const FrameReport& frame) { Reported(*raw, frame); },
                    summary.noDecoder);
            } else {
                summary.noDecoder = "no decoder for " + summary.codec;
            }
            summary.hasDecoder = lane->decoder != nullptr;
            stream->lanes.push_back(std::move(lane));
        }
        m_streams.push_back(std::move(stream));
    }
    // The stretches that play are those of the first video stream, else the first audio one.
    for (const bool video : {true, false}) {
        for (const auto& stream : m_streams) {
            for (const auto& lane : stream->lanes) {
                if (m_playing == nullptr && stream->video == video && lane->decoder) {
                    m_playing = lane.get();
                }
            }
        }
    }
}

FileDecoder::~FileDecoder() = default;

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
    if (&lane == m_playing && frame.number >= 0) {
        const auto at = static_cast<std::size_t>(frame.number);
        if (lane.played.size() <= at) {
            lane.played.resize(at + 1, {frame.timestampMs, false});
        }
        lane.played[at] = {frame.timestampMs,
                           frame.outcome == Outcome::Ok || frame.outcome == Outcome::Concealed};
    }
    if (m_observer != nullptr) {
        m_observer->Decoded(summary, frame);
    }
}

void FileDecoder::VideoFrame(std::int16_t stream, std::optional<std::int32_t> substream,
                             const frames::FrameData& frame) {
    for (const auto& s : m_streams) {
        if (s->number != stream) {
            continue;
        }
        const std::size_t at = substream ? static_cast<std::size_t>(*substream) : 0;
        if (at >= s->lanes.size()) {
            return;
        }
        Lane& lane = *s->lanes[at];
        ++lane.summary.frames;
        const frames::Frame& f = frame.frame;
        if (lane.decoder) {
            lane.decoder->Video(f.number, f.timestampMs, f.offset, f.keyframe, frame.bytes,
                                frame.capped);
        }
        return;
    }
}

void FileDecoder::Packet(const frames::PacketData& packet) {
    for (const auto& s : m_streams) {
        if (s->number != packet.head.stream) {
            continue;
        }
        const std::size_t at =
            s->multiRate ? measure::SubstreamOf(packet.head, s->ruleSubstreams) : 0;
        if (at >= s->lanes.size() || s->video) {
            return;
        }
        Lane& lane = *s->lanes[at];
        if (lane.decoder) {
            lane.decoder->AudioPacket(packet.payload,
                                      (packet.head.flags & realmedia::kKeyframeFlag) != 0,
                                      packet.head.timestamp, packet.head.offset);
        }
        return;
    }
}

FileDecodeResult FileDecoder::Finish() {
    FileDecodeResult result;
    for (const auto& stream : m_streams) {
        for (const auto& lane : stream->lanes) {
            StreamSummary& summary = lane->summary;
            if (lane->decoder) {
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
