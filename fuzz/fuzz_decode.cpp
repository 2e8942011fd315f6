// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, decoded as a RealMedia file: every frame of every stream through libavcodec, with
// the decode check's bounds (whole frames of bounded size, pictures of bounded size, a cap on
// each frame's time). Each stream's counts must add up, every frame must be reported once and
// each finding's message must be one line; a crash, a hang or a sanitizer finding is a fault.
#include "decode/DecodeCheck.h"
#include "decode/FileDecode.h"
#include "fuzz/FuzzInput.h"

#include <cstddef>
#include <cstdint>

namespace {

class Count final : public decode::DecodeObserver {
public:
    void Decoded(const decode::StreamSummary&, const decode::FrameReport& frame) override {
        ++reports;
        if (frame.message.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    std::int64_t reports = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const realmedia::Input input = fuzz::InputOf(data, size);
    decode::DecodeOptions options;
    options.pictureMd5 = true;
    options.frameTimeCapMs = 500;
    options.mostPixels = std::int64_t{1024} * 1024;
    Count count;
    const decode::FileDecodeResult result = decode::DecodeFile(input, options, &count);
    std::int64_t frames = 0;
    for (const decode::StreamSummary& stream : result.streams) {
        if (stream.decoded + stream.errors + stream.skipped != stream.frames && stream.hasDecoder &&
            !stream.stopped) {
            __builtin_trap();
        }
        if (stream.concealed > stream.decoded || stream.samples < 0) {
            __builtin_trap();
        }
        frames += stream.hasDecoder ? stream.decoded + stream.errors + stream.skipped : 0;
    }
    if (frames != count.reports) {
        __builtin_trap();
    }
    integrity::CheckReport check;
    (void)decode::CheckDecoding(input, check);
    for (const integrity::Finding& finding : check.findings) {
        if (finding.message.empty() || finding.message.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
