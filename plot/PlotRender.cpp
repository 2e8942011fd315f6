// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotRender.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>

namespace plot {

namespace {

// Draws finished layouts as PNG or SVG. Render and RenderView measure legend texts with the
// 12-pixel label font, let Layout or LayoutView compute the geometry, and hand it to Paint or
// PaintView. Those two take every data position from the geometry and work out just text boxes and
// label places. They draw back to front, so the order of their steps decides what covers what.
// Plot and legend share these colours and the pen helpers, which keeps each swatch like the thing
// it names.
const QColor kBackground(0xff, 0xff, 0xff);
const QColor kText(0x22, 0x22, 0x22);
const QColor kMutedText(0x55, 0x55, 0x55);
const QColor kAxis(0x44, 0x44, 0x44);
const QColor kGrid(0xe4, 0xe6, 0xea);
const QColor kBar(0x4a, 0x7f, 0xc1);
const QColor kGroupedBar(0x93, 0xb6, 0xe2);
const QColor kMean(0x17, 0x3f, 0x78);
const QColor kAnnouncedAverage(0xe0, 0x8a, 0x00);
const QColor kAnnouncedMaximum(0xc6, 0x28, 0x28);
const QColor kMeasuredAverage(0x2e, 0x7d, 0x32);
const QColor kKeyframe(0x9a, 0x7b, 0xc4);
const QColor kDamaged(0xf4, 0xc7, 0xc3);
const QColor kAnnouncedEnd(0x6d, 0x4c, 0x41);
const QColor kMark(0x00, 0x00, 0x00);
const QColor kOther(0xe6, 0x55, 0x00);

// Used for the line in the plot and for its legend swatch, in both pictures. Qt counts dash
// patterns in pen widths, so {4, 3} at width 1.5 gives dashes of 6 pixels and gaps of 4.5; the
// flat cap keeps the dashes from growing into the gaps.
QPen AnnouncedEndPen() {
    QPen pen(kAnnouncedEnd, 1.5, Qt::DashLine, Qt::FlatCap);
    pen.setDashPattern({4, 3});
    return pen;
}

// A text of the picture as Qt draws it. The control characters a file name may hold become
// U+FFFD, and so do the non-characters U+FFFE and U+FFFF: XML 1.0 allows neither the C0 controls
// nor those even escaped, and no font draws a control. (Bytes that are not UTF-8 already became
// U+FFFD in the decoding.)
QString Shown(const std::string& text) {
    // The loop goes by UTF-16 units, not characters. Surrogate halves match none of the ranges, so
    // a character outside the basic plane passes through whole. The replacement is one unit for
    // one, so the length stays the same.
    QString shown = QString::fromStdString(text);
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0xFFFE || u == 0xFFFF) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

// The size is in pixels, not points, so that text fits a layout that counts in pixels. Texts must
// be measured with the same size and weight they are drawn with: the legend widths given to the
// layout come from PlotFont(12), as does the legend's own font.
QFont PlotFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Dash lengths are multiples of the 1.6 pen width: {6, 3} draws 9.6 pixels and skips 4.8, {2, 2.5}
// draws 3.2 and skips 4. The measured average leaves the switch for the solid pen at the end.
QPen LevelPen(LevelKind kind) {
    switch (kind) {
    case LevelKind::AnnouncedAverage: {
        QPen pen(kAnnouncedAverage, 1.6, Qt::DashLine, Qt::FlatCap);
        pen.setDashPattern({6, 3});
        return pen;
    }
    case LevelKind::AnnouncedMaximum: {
        QPen pen(kAnnouncedMaximum, 1.6, Qt::DashLine, Qt::FlatCap);
        pen.setDashPattern({2, 2.5});
        return pen;
    }
    case LevelKind::MeasuredAverage:
        break;
    }
    return QPen(kMeasuredAverage, 1.6, Qt::SolidLine, Qt::FlatCap);
}

// Tells PaintLegend which entries stand for a horizontal level, so that their swatch is drawn with
// the very pen of the line in the plot. An empty result sends the entry on to the other kinds of
// swatch.
std::optional<LevelKind> LevelOf(LegendKind kind) {
    switch (kind) {
    case LegendKind::AnnouncedAverage:
        return LevelKind::AnnouncedAverage;
    case LegendKind::AnnouncedMaximum:
        return LevelKind::AnnouncedMaximum;
    case LegendKind::MeasuredAverage:
        return LevelKind::MeasuredAverage;
    default:
        return std::nullopt;
    }
}

// Entries arrive with their rows already broken by the layout; nothing is wrapped here. A row is
// 20 pixels high: for entry.y 40 the middle is 50, the swatch spans 45 to 55 and the text box 40
// to 60. The font and pen set here stay set on return.
void PaintLegend(QPainter& painter, const Geometry& g) {
    painter.setFont(PlotFont(12));
    const QFontMetricsF metrics(painter.font());
    for (const LegendEntry& entry : g.legend) {
        const double middle = entry.y + 10;
        const QRectF swatch(entry.x, middle - 5, kLegendSwatch, 10);
        if (const auto level = LevelOf(entry.kind)) {
            painter.setPen(LevelPen(*level));
            painter.drawLine(QPointF(swatch.left(), middle), QPointF(swatch.right(), middle));
        } else if (entry.kind == LegendKind::ColumnMean) {
            painter.setPen(QPen(kMean, 1.4));
            painter.drawLine(QPointF(swatch.left(), middle), QPointF(swatch.right(), middle));
        } else if (entry.kind == LegendKind::Other) {
            painter.setPen(QPen(kOther, 1.6));
            painter.drawLine(QPointF(swatch.left(), middle), QPointF(swatch.right(), middle));
        } else if (entry.kind == LegendKind::Damaged) {
            painter.fillRect(swatch, kDamaged);
        } else if (entry.kind == LegendKind::AnnouncedEnd) {
            painter.setPen(AnnouncedEndPen());
            const double x = swatch.center().x();
            painter.drawLine(QPointF(x, swatch.top() - 3), QPointF(x, swatch.bottom() + 3));
        } else if (entry.kind == LegendKind::Keyframes) {
            painter.setPen(QPen(kKeyframe, 1, Qt::SolidLine, Qt::FlatCap));
            // With a swatch 18 pixels wide this gives four strokes, at 2.5, 7.5, 12.5 and 17.5
            // from its left edge.
            for (double x = swatch.left() + 2.5; x < swatch.right(); x += 5) {
                painter.drawLine(QPointF(x, middle - 4), QPointF(x, middle + 4));
            }
        } else {
            // What remains is the entry for the bars. Its colour follows g.grouped, as the bars'
            // own colour does in Paint.
            painter.fillRect(swatch, g.grouped ? kGroupedBar : kBar);
        }
        painter.setPen(kText);
        // The box is 2 pixels wider than the measured text, so that rounding does not clip the
        // last letter.
        const QRectF textBox(swatch.right() + 6, entry.y,
                             metrics.horizontalAdvance(QString::fromStdString(entry.text)) + 2, 20);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(entry.text));
    }
}

} // namespace

std::optional<Format> FormatOfFileName(const QString& fileName) {
    // Only the ending counts, in either case: "a.PNG" is a PNG, while "a.png.txt" has no format
    // and gives an empty result, which the caller must handle.
    if (fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        return Format::Png;
    }
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        return Format::Svg;
    }
    return std::nullopt;
}

// Expects a geometry from Layout and leaves the painter's state as it found it, through the outer
// save and restore. Antialiasing is switched along the way: on for text and free-running lines,
// off for upright and level edges that should stay sharp.
void Paint(QPainter& painter, const Geometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRectF(0, 0, g.width, g.height), kBackground);
    const Rect& p = g.plot;

    // Title; a long file name is elided in its middle, the rest of the title is kept.
    painter.setFont(PlotFont(16, true));
    painter.setPen(kText);
    const QFontMetricsF titleMetrics(painter.font());
    // titleNameLength counts UTF-8 bytes, so the title is cut before it is decoded. A name such as
    // "é.rm" has 5 bytes but 4 UTF-16 units; cutting the decoded string at 5 would take a
    // character of the suffix into the name.
    const QString name = Shown(g.title.substr(0, g.titleNameLength));
    const QString suffix = Shown(g.title.substr(g.titleNameLength));
    // Over the plot when it fits, else from the picture's left edge.
    double titleLeft = p.left;
    // The 12 is the margin at the right edge. In a picture 400 wide with the plot starting at 60,
    // a title of up to 328 pixels stands over the plot; a longer one starts at 12 and has 376.
    if (titleMetrics.horizontalAdvance(name + suffix) > g.width - titleLeft - 12) {
        titleLeft = 12;
    }
    const double titleWidth = g.width - titleLeft - 12;
    // The suffix is served first and the name gets the rest, but at least 40 pixels: with 376 for
    // the title and a suffix of 350, the name is elided to 40, not to 26.
    const double nameWidth = std::max(40.0, titleWidth - titleMetrics.horizontalAdvance(suffix));
    const QString title = titleMetrics.elidedText(name, Qt::ElideMiddle, nameWidth) + suffix;
    painter.drawText(QRectF(titleLeft, 6, titleWidth, 26), Qt::AlignLeft | Qt::AlignVCenter, title);
    PaintLegend(painter, g);

    // Grid lines behind the bars.
    painter.setPen(QPen(kGrid, 1));
    for (const Tick& tick : g.rateTicks) {
        // A tick within half a pixel of the bottom would put a grid line where the time axis is
        // drawn later. The time ticks below leave out the left axis in the same way.
        if (tick.position < p.bottom - 0.5) {
            painter.drawLine(QPointF(p.left, tick.position), QPointF(p.right, tick.position));
        }
    }
    for (const Tick& tick : g.timeTicks) {
        if (tick.position > p.left + 0.5) {
            painter.drawLine(QPointF(tick.position, p.top), QPointF(tick.position, p.bottom));
        }
    }

    // Damaged stretches behind the bars, over the whole height.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The rectangles come already clipped to the plot. They cover the grid lines drawn before
    // them.
    for (const Rect& damaged : g.damaged) {
        painter.fillRect(QRectF(damaged.left, damaged.top, damaged.right - damaged.left,
                                damaged.bottom - damaged.top),
                         kDamaged);
    }

    // Bars with crisp vertical edges: only their tops fall between pixels.
    const QColor barColour = g.grouped ? kGroupedBar : kBar;
    // y grows downwards and p.bottom stands for a bitrate of 0, so a bar's height is p.bottom
    // minus its top.
    for (const Bar& bar : g.bars) {
        painter.fillRect(QRectF(bar.left, bar.top, bar.right - bar.left, p.bottom - bar.top),
                         barColour);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Filled only when windows are grouped into columns; it runs over the bars, which then show
    // the peaks.
    if (!g.meanLine.empty()) {
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(g.meanLine.size()));
        for (const Point& point : g.meanLine) {
            line << QPointF(point.x, point.y);
        }
        painter.setPen(QPen(kMean, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }
    // The measured average first: the dashed announced lines stay visible where they meet it.
    for (const bool measured : {true, false}) {
        for (const Level& level : g.levels) {
            // The y of a level that is off the scale means nothing, so it must be skipped here;
            // the legend still names it. The comparison picks the measured average in the first
            // pass and the announced levels in the second.
            if (level.onScale && (level.kind == LevelKind::MeasuredAverage) == measured) {
                painter.setPen(LevelPen(level.kind));
                painter.drawLine(QPointF(p.left, level.y), QPointF(p.right, level.y));
            }
        }
    }
    // The points already form steps, so a plain polyline is enough, and the mitred joins keep the
    // corners square. It is drawn after the levels and therefore covers them where they cross.
    if (!g.otherLine.empty()) {
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(g.otherLine.size()));
        for (const Point& point : g.otherLine) {
            line << QPointF(point.x, point.y);
        }
        painter.setPen(QPen(kOther, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(line);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (g.announcedEndX) {
        painter.setPen(AnnouncedEndPen());
        painter.drawLine(QPointF(*g.announcedEndX, p.top), QPointF(*g.announcedEndX, p.bottom));
    }
    // Drawn after the announced end, so the picked-out place stays visible when both fall on the
    // same x.
    if (g.markX) {
        painter.setPen(QPen(kMark, 2));
        painter.drawLine(QPointF(*g.markX, p.top), QPointF(*g.markX, p.bottom));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Depends on the bars alone: the text also appears when a second file's line or some levels
    // are drawn.
    if (g.bars.empty()) {
        painter.setFont(PlotFont(14));
        painter.setPen(kMutedText);
        painter.drawText(QRectF(p.left, p.top, p.right - p.left, p.bottom - p.top), Qt::AlignCenter,
                         QString::fromStdString(g.emptyText));
    }

    // Axes, ticks and their labels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(QPointF(p.left, p.top), QPointF(p.left, p.bottom));
    painter.drawLine(QPointF(p.left, p.bottom), QPointF(p.right, p.bottom));
    painter.setFont(PlotFont(12));
    for (const Tick& tick : g.rateTicks) {
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(p.left - 5, tick.position), QPointF(p.left, tick.position));
        painter.setPen(kText);
        // The label is right-aligned to end 9 pixels left of the axis, clear of the 5-pixel tick
        // mark, and its 20-pixel box is centred on the tick.
        painter.drawText(QRectF(0, tick.position - 10, p.left - 9, 20),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    const QFontMetricsF metrics(painter.font());
    // The keyframe strip lies between the time axis and its labels, so both tick marks and labels
    // are placed from the bottom of the strip instead of from p.bottom.
    const double labelTop = g.keyframeBottom + 6;
    for (const Tick& tick : g.timeTicks) {
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(tick.position, g.keyframeBottom + 1),
                         QPointF(tick.position, g.keyframeBottom + 5));
        const QString label = QString::fromStdString(tick.label);
        const double half = metrics.horizontalAdvance(label) / 2 + 2;
        // Keeps labels at the ends inside the picture. With a width of 400 and a label of 50
        // pixels, half is 27; a tick at 390 would start its box at 363, which is moved back to
        // 346. std::clamp needs its upper limit to be no less than 0, so a label must be narrower
        // than the picture.
        const double left = std::clamp(tick.position - half, 0.0, g.width - 2 * half);
        painter.setPen(kText);
        painter.drawText(QRectF(left, labelTop, 2 * half, 16), Qt::AlignCenter, label);
    }
    painter.setPen(QPen(kKeyframe, 1));
    for (const double x : g.keyframeX) {
        painter.drawLine(QPointF(x, g.keyframeTop), QPointF(x, g.keyframeBottom));
    }

    // Axis names.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(kMutedText);
    painter.drawText(QRectF(p.left, labelTop + 16, p.right - p.left, 18), Qt::AlignCenter,
                     QStringLiteral("Time (hh:mm:ss)"));
    const double plotHeight = p.bottom - p.top;
    QString rateName = QStringLiteral("Bitrate (kbit/s)");
    // The name is turned upright below, so its length has to fit the plot's height, not its width.
    if (metrics.horizontalAdvance(rateName) > plotHeight) {
        rateName = QStringLiteral("kbit/s");
    }
    painter.save();
    // Moves the origin to the middle of the plot's height, 14 pixels from the left edge, and turns
    // the text to read upwards. After the rotation the box's width runs along the plot's height,
    // hence plotHeight as its width. The inner save and restore confine the rotation to this one
    // text.
    painter.translate(14, (p.top + p.bottom) / 2);
    painter.rotate(-90);
    painter.drawText(QRectF(-plotHeight / 2, -9, plotHeight, 18), Qt::AlignCenter, rateName);
    painter.restore();
    painter.restore();
}

namespace {

// Used by PaintView only, for bars by shade, for its line and for its stall marks. Grid, axes,
// damage and the announced end keep the colours at the top.
const QColor kFrameI(0xc6, 0x28, 0x28);
const QColor kFrameP(0x4a, 0x7f, 0xc1);
const QColor kFrameB(0x2e, 0x9d, 0x5a);
const QColor kFrameUnknown(0x9e, 0x9e, 0x9e);
const QColor kFill(0x17, 0x3f, 0x78);
const QColor kStall(0xd8, 0x1b, 0x60);

// Shade::Gop leaves the switch and takes the plain bar colour, the one the Gop legend swatch uses.
QColor ShadeColour(Shade shade) {
    switch (shade) {
    case Shade::I:
        return kFrameI;
    case Shade::P:
        return kFrameP;
    case Shade::B:
        return kFrameB;
    case Shade::Unknown:
        return kFrameUnknown;
    case Shade::Gop:
        break;
    }
    return kBar;
}

// The band of a merged column: the colour of its highest bar, lighter.
QColor BandColour(Shade shade) {
    // An alpha of 110 out of 255 is about 43 percent, so grid lines, marks and damaged stretches
    // behind a band show through it.
    QColor colour = ShadeColour(shade);
    colour.setAlpha(110);
    return colour;
}

} // namespace

// The counterpart of Paint for a ViewGeometry. There is no keyframe strip here, so time ticks and
// labels hang directly from the bottom of the plot.
void PaintView(QPainter& painter, const ViewGeometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRectF(0, 0, g.width, g.height), kBackground);
    const Rect& p = g.plot;

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(PlotFont(16, true));
    painter.setPen(kText);
    const QFontMetricsF titleMetrics(painter.font());
    // The title is elided as a whole, unlike in Paint, where the part after the file name is kept.
    painter.drawText(QRectF(12, 6, g.width - 24, 26), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(Shown(g.title), Qt::ElideMiddle, g.width - 24));

    painter.setFont(PlotFont(12));
    const QFontMetricsF metrics(painter.font());
    for (const ViewLegendEntry& entry : g.legend) {
        const double middle = entry.y + 10;
        const QRectF swatch(entry.x, middle - 5, kLegendSwatch, 10);
        // There is no default: a kind without a case would get its text but no swatch.
        switch (entry.kind) {
        case ViewLegend::I:
            painter.fillRect(swatch, kFrameI);
            break;
        case ViewLegend::P:
            painter.fillRect(swatch, kFrameP);
            break;
        case ViewLegend::B:
            painter.fillRect(swatch, kFrameB);
            break;
        case ViewLegend::Unknown:
            painter.fillRect(swatch, kFrameUnknown);
            break;
        case ViewLegend::Gop:
            painter.fillRect(swatch, kBar);
            break;
        case ViewLegend::Band:
            // A small copy of a merged column: solid colour in the lower half, the translucent
            // band in the upper. The two shades are samples; in the plot each part takes the shade
            // of its own bar.
            painter.fillRect(QRectF(swatch.left(), swatch.top() + 5, swatch.width(), 5), kFrameP);
            painter.fillRect(QRectF(swatch.left(), swatch.top(), swatch.width(), 5),
                             BandColour(Shade::I));
            break;
        case ViewLegend::GopBand:
            painter.fillRect(QRectF(swatch.left(), swatch.top() + 5, swatch.width(), 5), kBar);
            painter.fillRect(QRectF(swatch.left(), swatch.top(), swatch.width(), 5),
                             BandColour(Shade::Gop));
            break;
        case ViewLegend::GopStart:
            painter.setPen(QPen(kKeyframe, 1.5));
            painter.drawLine(QPointF(swatch.center().x(), swatch.top() - 3),
                             QPointF(swatch.center().x(), swatch.bottom() + 3));
            break;
        case ViewLegend::Fill:
            painter.setPen(QPen(kFill, 1.6));
            painter.drawLine(QPointF(swatch.left(), middle), QPointF(swatch.right(), middle));
            break;
        case ViewLegend::Stall:
            painter.setPen(QPen(kStall, 2));
            painter.drawLine(QPointF(swatch.center().x(), swatch.top() - 3),
                             QPointF(swatch.center().x(), swatch.bottom() + 3));
            break;
        case ViewLegend::Damaged:
            painter.fillRect(swatch, kDamaged);
            break;
        case ViewLegend::AnnouncedEnd:
            painter.setPen(AnnouncedEndPen());
            painter.drawLine(QPointF(swatch.center().x(), swatch.top() - 3),
                             QPointF(swatch.center().x(), swatch.bottom() + 3));
            break;
        }
        painter.setPen(kText);
        painter.drawText(QRectF(swatch.right() + 6, entry.y,
                                metrics.horizontalAdvance(QString::fromStdString(entry.text)) + 2,
                                20),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(entry.text));
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kGrid, 1));
    for (const Tick& tick : g.valueTicks) {
        if (tick.position < p.bottom - 0.5) {
            painter.drawLine(QPointF(p.left, tick.position), QPointF(p.right, tick.position));
        }
    }
    for (const Tick& tick : g.timeTicks) {
        if (tick.position > p.left + 0.5) {
            painter.drawLine(QPointF(tick.position, p.top), QPointF(tick.position, p.bottom));
        }
    }
    for (const Rect& damaged : g.damaged) {
        painter.fillRect(QRectF(damaged.left, damaged.top, damaged.right - damaged.left,
                                damaged.bottom - damaged.top),
                         kDamaged);
    }
    painter.setPen(QPen(kKeyframe, 1));
    // Drawn before the bars, so a mark shows only above them or in the gaps between them. The
    // legend's GopStart swatch has the same colour.
    for (const double x : g.markX) {
        painter.drawLine(QPointF(x, p.top), QPointF(x, p.bottom));
    }
    for (const ColumnBar& bar : g.bars) {
        // lowY is the top of the column's lowest bar and highY that of its highest; the higher bar
        // has the smaller y. With the bottom at 400, lowY 350 and highY 300, the solid part covers
        // 350 to 400 and the band 300 to 350. When the two are equal there is no band.
        painter.fillRect(QRectF(bar.left, bar.lowY, bar.right - bar.left, p.bottom - bar.lowY),
                         ShadeColour(bar.lowShade));
        if (bar.highY < bar.lowY) {
            painter.fillRect(
                QRectF(bar.left, bar.highY, bar.right - bar.left, bar.lowY - bar.highY),
                BandColour(bar.highShade));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Drawn after the bars so that they do not hide it, and with antialiasing on because it may
    // slope.
    if (!g.line.empty()) {
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(g.line.size()));
        for (const Point& point : g.line) {
            line << QPointF(point.x, point.y);
        }
        painter.setPen(QPen(kFill, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (g.announcedEndX) {
        painter.setPen(AnnouncedEndPen());
        painter.drawLine(QPointF(*g.announcedEndX, p.top), QPointF(*g.announcedEndX, p.bottom));
    }
    painter.setPen(QPen(kStall, 2));
    // Short strokes of 14 pixels standing on the time axis. They come after the bars, which would
    // otherwise cover them.
    for (const double x : g.stallX) {
        painter.drawLine(QPointF(x, p.bottom - 14), QPointF(x, p.bottom));
    }
    if (!g.note.empty()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setFont(PlotFont(13, true));
        painter.setPen(kText);
        // The box starts 12 pixels above noteY and ends at the plot's right edge, so the note has
        // less room the further right it begins.
        painter.drawText(QRectF(g.noteX, g.noteY - 12, p.right - g.noteX, 22),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(g.note));
        // The tick labels below rely on this font being current again: their boxes are sized with
        // metrics, which was taken from the 12-pixel font. The same goes for the reset after the
        // text for an empty plot.
        painter.setFont(PlotFont(12));
    }
    // Either bars or a line count as content; the text appears only when both are missing.
    if (g.bars.empty() && g.line.empty()) {
        painter.setFont(PlotFont(14));
        painter.setPen(kMutedText);
        painter.drawText(QRectF(p.left, p.top, p.right - p.left, p.bottom - p.top), Qt::AlignCenter,
                         QStringLiteral("Nothing to draw"));
        painter.setFont(PlotFont(12));
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(QPointF(p.left, p.top), QPointF(p.left, p.bottom));
    painter.drawLine(QPointF(p.left, p.bottom), QPointF(p.right, p.bottom));
    for (const Tick& tick : g.valueTicks) {
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(p.left - 5, tick.position), QPointF(p.left, tick.position));
        painter.setPen(kText);
        painter.drawText(QRectF(0, tick.position - 10, p.left - 9, 20),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    for (const Tick& tick : g.timeTicks) {
        painter.setPen(QPen(kAxis, 1));
        painter.drawLine(QPointF(tick.position, p.bottom), QPointF(tick.position, p.bottom + 5));
        const QString label = QString::fromStdString(tick.label);
        const double half = metrics.horizontalAdvance(label) / 2 + 2;
        // The same limit as in Paint: a label near an edge is shifted inwards rather than cut off,
        // while its tick mark stays at the true position.
        const double left = std::clamp(tick.position - half, 0.0, g.width - 2 * half);
        painter.setPen(kText);
        painter.drawText(QRectF(left, p.bottom + 7, 2 * half, 16), Qt::AlignCenter, label);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(kMutedText);
    const double plotHeight = p.bottom - p.top;
    painter.save();
    painter.translate(14, (p.top + p.bottom) / 2);
    painter.rotate(-90);
    painter.drawText(QRectF(-plotHeight / 2, -9, plotHeight, 18), Qt::AlignCenter,
                     QString::fromStdString(g.valueLabel));
    painter.restore();
    painter.restore();
}

namespace {

// The picture's bytes: PNG through QImage, SVG through Qt SVG.
template <typename PaintFn>
QByteArray Encode(int width, int height, const std::string& title, Format format,
                  const PaintFn& paint) {
    // Declared before the buffer and the painting devices that write into it, so it outlives them
    // and can be returned once they are done.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == Format::Png) {
        // A new QImage holds undefined pixels. That does no harm because the paint function begins
        // by filling the whole width and height with the background.
        QImage image(width, height, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the image is saved; an image should not be
            // read while a painter is still active on it.
            QPainter painter(&image);
            paint(painter);
        }
        image.save(&buffer, "PNG", 80);
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(96);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        // Shown comes first because escaping handles characters such as & and < but cannot make a
        // control character valid in XML.
        svg.setTitle(Shown(title).toHtmlEscaped());
        svg.setDescription(QStringLiteral("Drawn by Korvane"));
        // Declared after the generator, so it is destroyed first. Its end completes the SVG
        // document in the buffer, which must have happened before bytes is returned.
        QPainter painter(&svg);
        paint(painter);
    }
    return bytes;
}

} // namespace

QByteArray RenderView(const ViewData& data, int width, int height, Format format) {
    const QFontMetricsF legendMetrics(PlotFont(12));
    // LayoutView breaks the legend into rows by these widths, so the callback measures with the
    // font PaintView uses for the legend. The metrics are captured by reference and live until the
    // function returns.
    const ViewGeometry g =
        LayoutView(data, width, height, [&legendMetrics](const std::string& text) {
            return legendMetrics.horizontalAdvance(QString::fromStdString(text));
        });
    // The size is taken from the geometry, not from the arguments, so the canvas matches what was
    // laid out.
    return Encode(g.width, g.height, g.title, format,
                  [&g](QPainter& painter) { PaintView(painter, g); });
}

// Follows the same steps as RenderView and Encode, written out here for Paint and with a
// description of its own.
QByteArray Render(const PlotData& data, int width, int height, Format format) {
    const QFontMetricsF legendMetrics(PlotFont(12));
    const Geometry g = Layout(data, width, height, [&legendMetrics](const std::string& text) {
        return legendMetrics.horizontalAdvance(QString::fromStdString(text));
    });
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == Format::Png) {
        // Layout clamps the size, so the image must use g's: a request for 100 x 100 is laid out,
        // and drawn, at 400 x 300.
        QImage image(g.width, g.height, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            Paint(painter, g);
        }
        // Quality 80 is zlib's fastest compression: for a 1200x500 plot about 17 ms less than
        // the default, for a file a sixth larger.
        image.save(&buffer, "PNG", 80);
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // At 96 dots an inch, the picture's physical size is its size in CSS pixels.
        svg.setResolution(96);
        svg.setSize(QSize(g.width, g.height));
        svg.setViewBox(QRect(0, 0, g.width, g.height));
        // The generator writes the title into its <title> element as it is.
        svg.setTitle(Shown(g.title).toHtmlEscaped());
        svg.setDescription(QStringLiteral("Video bitrate over time, drawn by Korvane"));
        // Leaving this branch destroys the painter before the generator and so finishes the
        // document before bytes is returned.
        QPainter painter(&svg);
        Paint(painter, g);
    }
    return bytes;
}

} // namespace plot
