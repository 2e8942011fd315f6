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
// for a frame shorter than the bits, and where the header's zero bits are not zero.
PictureType ReadPictureType(VideoCodec codec, const std::uint8_t* data, std::size_t size);

} // namespace frames
