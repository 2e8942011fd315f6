// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/PictureType.h"

namespace frames {

// Maps four characters to a codec, and a picture type to its printed letter. The match is exact,
// case included: "rv40" gives Other.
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
    // Reached by Unknown and by a value outside the enum.
    return '?';
}

} // namespace frames
