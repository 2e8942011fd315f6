// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/Keyframes.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// The contact sheet of a file: its keyframes' pictures in a grid under a head that names the
// file, its duration, codec and size; each tile carries its time.
namespace pictures {

// The longest side of a tile's picture, in pixels.
inline constexpr int kTileSide = 320;

struct SheetTile {
    std::optional<decode::RgbPicture> picture; // none: the keyframe did not decode
    std::int32_t timestampMs = 0;
    QString why; // what became of a keyframe without a picture
};

struct SheetHead {
    QString name;     // the file's name, as shown
    QString duration; // hh:mm:ss.fff
    QString codec;
    int width = 0; // the video's size, as the stream gives it
    int height = 0;
    std::uint64_t bytes = 0; // the file's size
};

// A picture as a QImage that owns its pixels.
QImage ImageOf(const decode::RgbPicture& picture);

// The sheet: columns of tiles of kTileSide at most, as square a grid as the count allows.
QImage DrawContactSheet(const SheetHead& head, const std::vector<SheetTile>& tiles);

} // namespace pictures
