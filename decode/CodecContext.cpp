// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/CodecContext.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace decode {

// Codec::None, or a value outside the enumerators, falls through to AV_CODEC_ID_NONE, which
// DecoderOf answers with null without a lookup.
AVCodecID CodecIdOf(Codec codec) {
    switch (codec) {
    case Codec::RV10:
        return AV_CODEC_ID_RV10;
    case Codec::RV20:
        return AV_CODEC_ID_RV20;
    case Codec::RV30:
        return AV_CODEC_ID_RV30;
    case Codec::RV40:
        return AV_CODEC_ID_RV40;
    case Codec::Cook:
        return AV_CODEC_ID_COOK;
    case Codec::Atrac3:
        return AV_CODEC_ID_ATRAC3;
    case Codec::Sipr:
        return AV_CODEC_ID_SIPR;
    case Codec::Ra288:
        return AV_CODEC_ID_RA_288;
    case Codec::Ra144:
        return AV_CODEC_ID_RA_144;
    case Codec::Ac3:
        return AV_CODEC_ID_AC3;
    case Codec::Aac:
        return AV_CODEC_ID_AAC;
    case Codec::Ralf:
        return AV_CODEC_ID_RALF;
    case Codec::None:
        break;
    }
    return AV_CODEC_ID_NONE;
}

// Null also when the linked libavcodec was built without this decoder, so check before
// dereferencing it for NewCodecContext.
const AVCodec* DecoderOf(Codec codec) {
    const AVCodecID id = CodecIdOf(codec);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
}

bool IsVideo(Codec codec) {
    return codec == Codec::RV10 || codec == Codec::RV20 || codec == Codec::RV30 ||
           codec == Codec::RV40;
}

// The context comes back configured but not opened. On failure it is null and why is set; on
// success why is left untouched.
CodecContext NewCodecContext(const AVCodec& codec, const StreamSetup& setup,
                             std::int64_t mostPixels, std::string& why) {
    CodecContext context(avcodec_alloc_context3(&codec));
    if (!context) {
        why = "out of memory";
        return context;
    }
    AVCodecContext& c = *context;
    // More threads could bring frame threading, which delays output by a frame for each extra
    // thread.
    c.thread_count = 1;
    c.max_pixels = mostPixels;
    // 16,777,216 samples, the most libavcodec accepts in one frame.
    c.max_samples = std::int64_t{1} << 24;
    if (!setup.extradata.empty()) {
        // Must come from libavutil's allocator, since freeing the context frees it too. Bitstream
        // readers may run past the end, hence the zeroed padding, which extradata_size leaves out.
        c.extradata = static_cast<std::uint8_t*>(
            av_mallocz(setup.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (c.extradata == nullptr) {
            why = "out of memory";
            context.reset();
            return context;
        }
        std::memcpy(c.extradata, setup.extradata.data(), setup.extradata.size());
        c.extradata_size = static_cast<int>(setup.extradata.size());
    }
    // The branch follows setup.codec, not the codec argument, so both must name the same codec.
    if (IsVideo(setup.codec)) {
        c.width = setup.width;
        c.height = setup.height;
    } else {
        c.sample_rate = static_cast<int>(setup.sampleRate);
        // Without a positive count the layout stays unset.
        if (setup.channels > 0) {
            av_channel_layout_default(&c.ch_layout, setup.channels);
        }
        c.block_align = static_cast<int>(setup.blockAlign); // 28.8's is its coded frame size
    }
    return context;
}

} // namespace decode
