// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frames {

// The RealVideo codecs whose picture or slice headers the frames are read for.
enum class VideoCodec : std::uint8_t { RV10, RV20, RV30, RV40, Other };

// The codec of a RealVideo block's four characters ("RV10" ... "RV40"; "RVTR" is RV20's
// variant); anything else is Other.
VideoCodec CodecOf(std::string_view fourcc);

enum class PictureType : std::uint8_t { I, P, B, Unknown };

// "I", "P", "B" or "?".
char PictureLetter(PictureType type);

// The picture type read from the first bytes of a frame's data, without decoding it: RV10's
// picture header (a marker bit, then 1 for P and 0 for I), RV20's (two bits: 0 and 1 I, 2 P,
// 3 B), and the slice header of RV30 (three zero bits, then two type bits) and RV40 (one zero
// bit, then two type bits), whose type bits say 0 and 1 I, 2 P, 3 B. Unknown for another codec,
// for a frame shorter than the bits, and where the header's zero bits are not zero. Inline: it
// runs for every frame.
PictureType ReadPictureType(VideoCodec codec, const std::uint8_t* data, std::size_t size);

namespace picture {

// The two type bits of RV20, RV30 and RV40: 0 and 1 are intra pictures.
inline PictureType FromTypeBits(unsigned bits) {
    switch (bits & 3U) {
    case 2:
        return PictureType::P;
    case 3:
        return PictureType::B;
    default:
        return PictureType::I;
    }
}

} // namespace picture

inline PictureType ReadPictureType(VideoCodec codec, const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data == nullptr) {
        return PictureType::Unknown;
    }
    const unsigned first = data[0];
    switch (codec) {
    case VideoCodec::RV10:
        // Bit 7 is the marker, bit 6 says P.
        return (first & 0x40U) != 0 ? PictureType::P : PictureType::I;
    case VideoCodec::RV20:
        return picture::FromTypeBits(first >> 6);
    case VideoCodec::RV30:
        if ((first & 0xE0U) != 0) {
            return PictureType::Unknown;
        }
        return picture::FromTypeBits(first >> 3);
    case VideoCodec::RV40:
        if ((first & 0x80U) != 0) {
            return PictureType::Unknown;
        }
        return picture::FromTypeBits(first >> 5);
    case VideoCodec::Other:
        break;
    }
    return PictureType::Unknown;
}

} // namespace frames
