// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/StreamSetup.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>
#include <string>

// The libavcodec side of a stream's setup, for the parts of decode/ that call libavcodec: the
// decoding check and the keyframes' pictures open their decoders the same way.
namespace decode {

struct ContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, ContextFree>;

// libavcodec's identifier of the codec; AV_CODEC_ID_NONE for Codec::None.
AVCodecID CodecIdOf(Codec codec);

// libavcodec's decoder of the codec; nullptr when it has none.
const AVCodec* DecoderOf(Codec codec);

bool IsVideo(Codec codec);

// A context for the setup's stream, not yet opened: one thread, pictures of at most mostPixels,
// the codec data, and the picture size or the audio fields the decoder reads. Nothing, with why
// set, when there is no memory for it.
CodecContext NewCodecContext(const AVCodec& codec, const StreamSetup& setup,
                             std::int64_t mostPixels, std::string& why);

} // namespace decode
