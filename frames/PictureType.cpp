// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/PictureType.h"

namespace frames {

VideoCodec CodecOf(std::string_view fourcc) {
    if (fourcc == "RV10") {
        return VideoCodec::RV10;
    }
    if (fourcc == "RV20" || fourcc == "RVTR") {
        return VideoCodec::RV20;
    }
    if (fourcc == "RV30") {
        return VideoCodec::RV30;
    }
    if (fourcc == "RV40") {
        return VideoCodec::RV40;
    }
    return VideoCodec::Other;
}

char PictureLetter(PictureType type) {
    switch (type) {
    case PictureType::I:
        return 'I';
    case PictureType::P:
        return 'P';
    case PictureType::B:
        return 'B';
    case PictureType::Unknown:
        break;
    }
    return '?';
}

namespace {

// The two type bits of RV20, RV30 and RV40: 0 and 1 are intra pictures.
PictureType FromTypeBits(unsigned bits) {
    switch (bits & 3U) {
    case 2:
        return PictureType::P;
    case 3:
        return PictureType::B;
    default:
        return PictureType::I;
    }
}

} // namespace

PictureType ReadPictureType(VideoCodec codec, const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data == nullptr) {
        return PictureType::Unknown;
    }
    const unsigned first = data[0];
    switch (codec) {
    case VideoCodec::RV10:
        // Bit 7 is the marker, bit 6 says P.
        return (first & 0x40U) != 0 ? PictureType::P : PictureType::I;
    case VideoCodec::RV20:
        return FromTypeBits(first >> 6);
    case VideoCodec::RV30:
        if ((first & 0xE0U) != 0) {
            return PictureType::Unknown;
        }
        return FromTypeBits(first >> 3);
    case VideoCodec::RV40:
        if ((first & 0x80U) != 0) {
            return PictureType::Unknown;
        }
        return FromTypeBits(first >> 5);
    case VideoCodec::Other:
        break;
    }
    return PictureType::Unknown;
}

} // namespace frames
