// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/StreamDecoder.h"
#include "frames/FrameBytes.h"
#include "measure/StreamTable.h"
#include "realmedia/Input.h"
#include "realmedia/Records.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every frame of every audio and video stream of a file decoded, from the file's own walk.
namespace decode {

struct StreamSummary {
    std::int16_t stream = 0;
    std::optional<std::int32_t> substream; // its place in a multi-rate stream's table
    std::string codec;                     // CodecName, or the block's four letters without one
    bool video = false;
    bool hasDecoder = false;
    std::string noDecoder; // why there is none, when there is none
    std::int64_t frames = 0;
    std::int64_t decoded = 0; // ok or concealed
    std::int64_t errors = 0;
    std::int64_t concealed = 0;
    std::int64_t skipped = 0;
    std::optional<std::int32_t> firstErrorMs; // the first frame with an error or concealed
    std::int64_t samples = 0;                 // audio: per channel
    std::string md5;                          // audio: of the samples (StreamDecoder::AudioMd5)
    bool stopped = false;                     // decoding stopped after a frame that took too long
};

// A stretch of playing time whose frames decode, from the time of its first frame to that of
// the frame that ends it (the last frame's, for the last stretch).
struct PlayStretch {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

struct FileDecodeResult {
    std::vector<StreamSummary> streams; // in MDPR order, substreams in table order
    // Of the first video stream, else of the first audio stream with a decoder.
    std::vector<PlayStretch> plays;
};

// Told of each frame once its outcome is known; frames of a stream come in the order their
// pictures come out (a reordering decoder gives a frame's picture after the next one's).
class DecodeObserver {
public:
    virtual ~DecodeObserver() = default;
    virtual void Decoded(const StreamSummary& stream, const FrameReport& frame) = 0;
};

// The decoders of a file's streams, fed by its frames' walk (frames::WalkFrameBytes).
class FileDecoder final : public frames::FrameSink {
public:
    FileDecoder(const std::vector<realmedia::MdprHeader>& streams, const DecodeOptions& options,
                DecodeObserver* observer = nullptr);
    ~FileDecoder() override;
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    void VideoFrame(std::int16_t stream, std::optional<std::int32_t> substream,
                    const frames::FrameData& frame) override;
    void Packet(const frames::PacketData& packet) override;

    // After the walk: the streams' summaries. Call once.
    FileDecodeResult Finish();

private:
    struct Lane;
    struct Stream;
    void Reported(Lane& lane, const FrameReport& frame);
    // The lane of the substream at (0 for a stream of one), made and its decoder opened when
    // first asked for; nullptr past the lanes the stream may have.
    Lane* LaneOf(Stream& stream, std::size_t at);

    DecodeOptions m_options;
    std::vector<std::unique_ptr<Stream>> m_streams;
    measure::StreamTable<std::uint32_t> m_streamOf; // the place in m_streams of a stream number
    DecodeObserver* m_observer;
    Lane* m_playing = nullptr; // the lane whose frames give the stretches that play
};

// Decodes every stream of the file: WalkFrameBytes into a FileDecoder over its MDPR chunks.
FileDecodeResult DecodeFile(const realmedia::Input& input, const DecodeOptions& options,
                            DecodeObserver* observer = nullptr,
                            const std::atomic<int>* stop = nullptr);

} // namespace decode
