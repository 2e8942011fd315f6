// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/ContactSheet.h"

#include "realmedia/ClockText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

// Paints pictures in a grid, under a head of text, into one image. DrawContactSheet settles the
// grid from the number of tiles and one cell shape for them all, sizes the image from both, then
// paints the head and the tiles row by row. ImageOf turns each decoded picture into a QImage for
// that painting. No state is kept between calls.
constexpr int kGap = 8;
constexpr int kCaption = 20; // the band under each picture that carries its time

QString SizeText(std::uint64_t bytes) {
    // 1572864 bytes read as "1.5 MiB"; 524288 stay below one MiB and read as "512.0 KiB".
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    return mb >= 1.0 ? QStringLiteral("%1 MiB").arg(mb, 0, 'f', 1)
                     : QStringLiteral("%1 KiB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
}

} // namespace

QImage ImageOf(const decode::RgbPicture& picture) {
    // The view only borrows the picture's bytes. The row length is passed because QImage otherwise
    // expects rows padded to four bytes: a width of 3 has 9 bytes here, not 12.
    const QImage view(picture.rgb.data(), picture.width, picture.height,
                      static_cast<qsizetype>(picture.width) * 3, QImage::Format_RGB888);
    return view.copy(); // its own pixels, past the picture's life
}

QImage DrawContactSheet(const SheetHead& head, const std::vector<SheetTile>& tiles) {
    // No tiles count as one, so the divisions by columns hold and the sheet keeps one blank cell.
    const int count = std::max<int>(1, static_cast<int>(tiles.size()));
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(count)))));
    // Rounds up: 10 tiles give 4 columns and (10 + 3) / 4 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    // Every tile has the picture's shape, from the first that decoded (or the stream's size).
    int pictureWidth = kTileSide;
    int pictureHeight = kTileSide * 3 / 4;
    const auto decoded = std::find_if(tiles.begin(), tiles.end(),
                                      [](const SheetTile& tile) { return tile.picture; });
    const int sourceWidth = decoded != tiles.end() ? decoded->picture->width : head.width;
    const int sourceHeight = decoded != tiles.end() ? decoded->picture->height : head.height;
    if (sourceWidth > 0 && sourceHeight > 0) {
        if (sourceWidth >= sourceHeight) {
            // Multiplies before the integer division: 1920x1080 gives 320 * 1080 / 1920 = 180. At
            // least 1 keeps a very flat picture from losing its height.
            pictureHeight = std::max(1, kTileSide * sourceHeight / sourceWidth);
        } else {
            pictureHeight = kTileSide;
            pictureWidth = std::max(1, kTileSide * sourceWidth / sourceHeight);
        }
    }

    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    QFont title = font;
    title.setPixelSize(16);
    title.setBold(true);
    const int headHeight = 56;
    const int width = kGap + columns * (pictureWidth + kGap);
    const int height = headHeight + rows * (pictureHeight + kCaption + kGap) + kGap;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0x20, 0x20, 0x24));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(Qt::white);
    painter.setFont(title);
    const QRect nameBox(kGap, kGap, width - 2 * kGap, 22);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(head.name, Qt::ElideMiddle, nameBox.width()));
    painter.setFont(font);
    painter.setPen(QColor(0xd0, 0xd0, 0xd0));
    QString facts = head.duration + QStringLiteral("   ") + head.codec;
    if (head.width > 0 && head.height > 0) {
        facts += QStringLiteral(" %1x%2").arg(head.width).arg(head.height);
    }
    facts += QStringLiteral("   ") + SizeText(head.bytes);
    painter.drawText(QRect(kGap, kGap + 24, width - 2 * kGap, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     facts);

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const SheetTile& tile = tiles[i];
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        const QRect box(kGap + column * (pictureWidth + kGap),
                        headHeight + row * (pictureHeight + kCaption + kGap), pictureWidth,
                        pictureHeight);
        if (tile.picture) {
            // Scales to the box, so a picture shaped unlike the first decoded one is stretched.
            painter.drawImage(box, ImageOf(*tile.picture));
        } else {
            painter.fillRect(box, QColor(0x44, 0x30, 0x30));
            painter.setPen(QColor(0xff, 0xb0, 0xb0));
            painter.drawText(box.adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                             QStringLiteral("no picture: ") + tile.why);
        }
        // Set again for each tile, as a tile without a picture leaves its own pen colour behind.
        painter.setPen(Qt::white);
        // QRect::bottom() is the last row inside the box, so one more starts the caption right
        // under the picture.
        painter.drawText(QRect(box.left(), box.bottom() + 1, box.width(), kCaption),
                         Qt::AlignCenter,
                         QString::fromStdString(realmedia::FormatClock(tile.timestampMs)));
    }
    // The painter must let go of the sheet before it is returned, since it would otherwise still
    // be active on it.
    painter.end();
    return sheet;
}

} // namespace pictures
