// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

namespace ui {

// The window layout is given in twips; 15 twips are one device-independent pixel.
constexpr int Twips(int twips) {
    return twips / 15;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

} // namespace ui
