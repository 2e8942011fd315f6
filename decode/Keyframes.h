// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/StreamSetup.h"
#include "realmedia/Input.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pictures of a file's keyframes, each decoded alone: the keyframe's packets are read where the
// index (INDX) or the walk found them, and nothing before it is decoded.
namespace decode {

// Where a keyframe begins: the packet that opens it.
struct KeyframeSpot {
    std::int32_t timestampMs = 0;
    std::uint64_t offset = 0;
};

// The video stream a file's pictures come from, and its keyframes in file order.
struct VideoKeyframes {
    std::int16_t stream = 0;
    std::string codec;           // CodecName, or the block's four letters when Korvane decodes none
    std::string noVideo;         // why the file gives no pictures: no video stream, no decoder
    std::int32_t durationMs = 0; // the file's announced duration
    std::uint16_t width = 0;     // as the stream's block gives it
    std::uint16_t height = 0;
    bool fromIndex = false; // the spots come from the INDX chunks, not from a walk
    std::vector<KeyframeSpot> spots;
    std::vector<realmedia::MdprHeader> mdprs; // every MDPR chunk of the file
};

// The first RealVideo stream of the file and its keyframes: from the stream's INDX chunks when
// the file has them, else from a walk of the packets (no payload is decoded either way).
VideoKeyframes FindKeyframes(const realmedia::Input& input);

// At most count of the spots, spread evenly over the playing time: for each of count equal
// parts of durationMs, the keyframe nearest its middle, each keyframe once, in time order.
std::vector<KeyframeSpot> SpreadKeyframes(const std::vector<KeyframeSpot>& spots,
                                          std::int32_t durationMs, int count);

// The keyframe nearest each of timesMs (the earlier of two as near; a time past the last
// keyframe takes the last), each keyframe once, in time order.
std::vector<KeyframeSpot> NearestKeyframes(const std::vector<KeyframeSpot>& spots,
                                           const std::vector<std::int32_t>& timesMs);

// A decoded picture, 8-bit RGB, rows of width * 3 bytes without padding.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::int32_t timestampMs = 0; // of the keyframe
    std::uint64_t offset = 0;     // of the packet it begins in
};

// The picture of the first keyframe of the stream at or after spot: its packets are read from
// spot.offset on, at most a few hundred of them. Nothing, with why set, when no keyframe comes
// whole within them or the decoder refuses it. longestSide > 0 scales the picture down to fit.
std::optional<RgbPicture> DecodeKeyframe(const realmedia::Input& input, const VideoKeyframes& video,
                                         const KeyframeSpot& spot, int longestSide,
                                         std::string& why);

// Keeps libavcodec's log lines off standard error, for a program that draws pictures and reports
// what failed in its own words. The log is process-wide: not for a program that also runs the
// decoding check, which collects the lines itself.
void QuietDecoderLog();

} // namespace decode
