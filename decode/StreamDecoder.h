// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/Deinterleave.h"
#include "decode/StreamSetup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace decode {

// What became of one frame (a video frame, or one audio frame as the decoder takes it).
enum class Outcome : std::uint8_t {
    Ok,        // decoded, and the decoder reported nothing wrong
    Error,     // the decoder refused it: no picture, or no sound, came of it
    Concealed, // it came out, but the decoder hid damage in it
    Skipped,   // not decoded: after a frame that failed, until the next keyframe
};

// "ok", "error", "concealed", "skipped".
const char* OutcomeName(Outcome outcome);

struct FrameReport {
    std::int64_t number = 0; // in its stream, from 0
    std::int32_t timestampMs = 0;
    std::uint64_t offset = 0; // the file offset of the packet it begins in
    Outcome outcome = Outcome::Ok;
    std::string message; // the decoder's own words, for error and concealed
    std::optional<std::array<std::uint8_t, 16>> md5; // video: the picture's, when asked for
};

struct DecodeOptions {
    bool pictureMd5 = false; // an MD5 of each picture (FrameReport::md5)
    bool audioMd5 = true;    // an MD5 of the stream's samples
    // The longest one frame may take to decode; past it the stream's decoding stops.
    std::int64_t frameTimeCapMs = 2000;
    // The largest picture a decoder may make, in pixels.
    std::int64_t mostPixels = std::int64_t{4096} * 4096;
};

// The decoding of one stream with libavcodec, fed whole frames in decode order. Each frame's
// report goes to the reported callback once its outcome is known: a RealVideo decoder that
// reorders pictures gives a frame's picture a frame later.
class StreamDecoder {
public:
    using Reported = std::function<void(const FrameReport&)>;

    // A decoder for the setup; nullptr, with why set, when libavcodec has none for it or it
    // cannot be opened.
    static std::unique_ptr<StreamDecoder> Open(const StreamSetup& setup,
                                               const DecodeOptions& options, Reported reported,
                                               std::string& why);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // One video frame: the bytes in the decoders' layout (frames::FrameData::bytes). capped:
    // the frame lost bytes beyond the cap, and is not decoded.
    void Video(std::int64_t number, std::int32_t timestampMs, std::uint64_t offset, bool key,
               std::span<const std::uint8_t> bytes, bool capped);
    // One audio packet's payload, deinterleaved here.
    void AudioPacket(std::span<const std::uint8_t> payload, bool key, std::int32_t timestampMs,
                     std::uint64_t offset);
    // The stream has ended: the pictures and samples still held come out.
    void Finish();

    // The samples per channel decoded so far, and the MD5 of all of them as 16-bit signed
    // little-endian numbers, channels interleaved (empty until Finish).
    std::int64_t Samples() const;
    const std::string& AudioMd5() const;
    // Whether decoding stopped because a frame took too long.
    bool Stopped() const;

    struct State;

private:
    explicit StreamDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace decode
