// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/PlotView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The shortest stretch a zoom shows: a few windows of the picture.
constexpr double kShortestWindows = 4;
// One wheel notch or one ZoomIn divides the stretch shown by this: 9000 ms becomes 6000 ms.
constexpr double kZoomStep = 1.5;

// Redraw measures text with this font for the layout. Its size is in pixels, so the widths do not
// change with the screen's DPI.
QFont LegendFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(12);
    return font;
}

} // namespace

PlotView::PlotView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plot"));
    // Qt no longer erases the background before painting, so paintEvent has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without focus by click or Tab the arrows and Home would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    setMouseTracking(true); // pointing tells what is under the pointer
    setToolTip(QStringLiteral("Wheel: zoom. Drag: zoom into a stretch. Middle or Ctrl+drag: pan."));
}

// Never returns 0 or less, even without data, so SetView always has a stretch to clamp to. With
// windows up to 9000 and dataEndMs at 9400 it gives 9400.
double PlotView::FullEndMs() const {
    // As far as the data goes: past the last whole window to the last packet and the damage.
    double end = m_data.dataEndMs;
    for (const plot::WindowBitrate& w : m_data.windows) {
        end = std::max(end, static_cast<double>(w.endMs));
    }
    for (const plot::TimeSpan& span : m_data.damagedMs) {
        end = std::max(end, static_cast<double>(span.endMs));
    }
    // The other views have an end of their own: what was found from the bitrate data is dropped,
    // and the bars and the line are measured from 0. Without either, 1000 ms stands in.
    if (m_isView) {
        end = 0;
        for (const plot::ValueBar& bar : m_view.bars) {
            end = std::max(end, bar.endMs);
        }
        for (const plot::Point& point : m_view.line) {
            end = std::max(end, point.x);
        }
        return end > 0 ? end : 1000;
    }
    return std::max(end, static_cast<double>(std::max(m_data.windowMs, 1000)));
}

// The stretch asked for of whichever picture is shown; 0, 0: all of it.
void PlotView::SetStretch(double startMs, double endMs) {
    // Both data sets get the stretch, whichever is shown, so neither holds an older one when the
    // picture is switched.
    m_data.viewStartMs = startMs;
    m_data.viewEndMs = endMs;
    m_view.viewStartMs = startMs;
    m_view.viewEndMs = endMs;
}

void PlotView::SetData(plot::PlotData shown, bool keepView) {
    // Read before m_data is replaced and m_isView changes: the stretch to keep belongs to the
    // picture still on show, which may be the other kind.
    const double start = m_isView ? m_view.viewStartMs : m_data.viewStartMs;
    const double end = m_isView ? m_view.viewEndMs : m_data.viewEndMs;
    m_data = std::move(shown);
    m_isView = false;
    SetStretch(keepView ? start : 0, keepView ? end : 0);
    // Redraw comes before the signal, because ViewStartMs, ViewEndMs and XAt answer from the
    // geometry it lays out, and listeners such as ThumbnailStrip::Follow ask for them at once.
    Redraw();
    Q_EMIT ViewChanged();
}

void PlotView::SetViewData(plot::ViewData shown, bool keepView) {
    const double start = m_isView ? m_view.viewStartMs : m_data.viewStartMs;
    const double end = m_isView ? m_view.viewEndMs : m_data.viewEndMs;
    m_view = std::move(shown);
    m_isView = true;
    SetStretch(keepView ? start : 0, keepView ? end : 0);
    Redraw();
    Q_EMIT ViewChanged();
}

// Linear between the plot's left and right edges: with the plot from x 50 to 850 and 0 to 8000 ms
// shown, x 250 is 2000 ms. An x outside the plot is not clamped and gives a time outside the
// stretch.
double PlotView::TimeAt(double x) const {
    const plot::Rect& p = PlotRect();
    return ViewStartMs() + (x - p.left) / (p.right - p.left) * (ViewEndMs() - ViewStartMs());
}

double PlotView::XAt(double ms) const {
    const plot::Rect& p = PlotRect();
    return p.left + (ms - ViewStartMs()) / (ViewEndMs() - ViewStartMs()) * (p.right - p.left);
}

// Every zoom and pan ends here. The span is limited first, then the start is moved so that the
// span fits: with 10000 ms in full and windows of 1000 ms, asking for 9000 to 10000 widens to 4000
// ms and shows 6000 to 10000.
void PlotView::SetView(double startMs, double endMs) {
    const double full = FullEndMs();
    // A few windows of the bitrate; a single frame of the frames and the GOPs.
    double shortest = kShortestWindows * std::max(m_data.windowMs, 1);
    if (m_isView) {
        double narrowest = 0;
        for (const plot::ValueBar& bar : m_view.bars) {
            const double width = bar.endMs - bar.startMs;
            // Bars without width are passed over; they would otherwise let the zoom go down to
            // nothing.
            if (width > 0 && (narrowest == 0 || width < narrowest)) {
                narrowest = width;
            }
        }
        shortest = std::max(narrowest, 1.0);
    }
    // A short file can be shorter than the shortest zoom. The inner min keeps the lower bound from
    // passing the upper one, which std::clamp does not allow.
    double span = std::clamp(endMs - startMs, std::min(shortest, full), full);
    double start = std::clamp(startMs, 0.0, full - span);
    // All of it is stored as 0, 0 rather than as numbers, so a later SetData with keepView still
    // shows everything when the new data is longer.
    if (start <= 0 && span >= full) {
        SetStretch(0, 0);
    } else {
        SetStretch(start, start + span);
    }
    Redraw();
    Q_EMIT ViewChanged();
}

// Keeps aroundMs at the same place on the screen. Zooming 0 to 9000 by 1.5 about 3000 leaves a
// third of the new 6000 ms before it: 1000 to 7000. A factor below 1 widens, and near the ends
// SetView may shift the result.
void PlotView::Zoom(double factor, double aroundMs) {
    const double start = ViewStartMs();
    const double end = ViewEndMs();
    const double newSpan = (end - start) / factor;
    const double ratio = end > start ? (aroundMs - start) / (end - start) : 0.5;
    const double newStart = aroundMs - ratio * newSpan;
    SetView(newStart, newStart + newSpan);
}

void PlotView::ZoomIn() {
    Zoom(kZoomStep, (ViewStartMs() + ViewEndMs()) / 2);
}

void PlotView::ZoomOut() {
    Zoom(1 / kZoomStep, (ViewStartMs() + ViewEndMs()) / 2);
}

void PlotView::ShowAll() {
    SetView(0, FullEndMs());
}

void PlotView::ShowTime(std::int32_t ms) {
    // Set before SetView, whose own Redraw then lays out the new mark; that is also why the branch
    // below returns without a second Redraw.
    m_data.markMs = ms;
    if (ms < ViewStartMs() || ms > ViewEndMs()) {
        const double span = ViewEndMs() - ViewStartMs();
        SetView(ms - span / 2, ms + span / 2);
        return;
    }
    Redraw();
}

// Renders anew from the data instead of encoding m_image, at no less than the plot library's
// minimum size, even if the widget is smaller.
QByteArray PlotView::Picture(plot::Format format) const {
    const int w = std::max(width(), plot::kMinWidth);
    const int h = std::max(height(), plot::kMinHeight);
    return m_isView ? plot::RenderView(m_view, w, h, format) : plot::Render(m_data, w, h, format);
}

// Lays out, then paints. Times, positions and the plot's rectangle are all read from the geometry
// made here, so any change of data, stretch or size has to come through this before they are used.
void PlotView::Redraw() {
    const QFontMetricsF metrics(LegendFont());
    const auto textWidth = [&metrics](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    QSize size;
    if (m_isView) {
        m_viewGeometry = plot::LayoutView(m_view, width(), height(), textWidth);
        size = QSize(m_viewGeometry.width, m_viewGeometry.height);
    } else {
        m_geometry = plot::Layout(m_data, width(), height(), textWidth);
        size = QSize(m_geometry.width, m_geometry.height);
    }
    // At the screen's pixel ratio, so that a scaled desktop shows it sharp.
    const qreal ratio = devicePixelRatioF();
    // A layout of 900 by 380 at ratio 2 gets 1800 by 760 pixels. With the ratio set on the image,
    // the painter still works in the layout's 900 by 380.
    m_image = QImage(size * ratio, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&m_image);
        if (m_isView) {
            plot::PaintView(painter, m_viewGeometry);
        } else {
            plot::Paint(painter, m_geometry);
        }
    }
    update();
}

void PlotView::SetFailedFrames(std::vector<std::int32_t> ms) {
    // The marks are drawn over the finished image in paintEvent, so a repaint is enough and
    // nothing is laid out again.
    m_failedMs = std::move(ms);
    update();
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The image has the layout's size, which need not be the widget's; white covers whatever it
    // leaves free.
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(QPointF(0, 0), m_image);
    // The frames the decode check found failing: a red line and a triangle above the plot.
    if (m_failedMs.empty()) {
        return;
    }
    const plot::Rect& p = PlotRect();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xd0, 0x1c, 0x1c);
    for (const std::int32_t ms : m_failedMs) {
        const double x = XAt(ms);
        if (x < p.left || x > p.right) {
            continue;
        }
        painter.setPen(QPen(red, 1.5));
        painter.drawLine(QPointF(x, p.top), QPointF(x, p.bottom));
        // Ten pixels wide and eight high, its tip touching the plot's top edge at the frame's
        // time.
        const QPointF triangle[] = {{x - 5, p.top - 8}, {x + 5, p.top - 8}, {x, p.top}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawPolygon(triangle, 3);
    }
}

void PlotView::resizeEvent(QResizeEvent*) {
    // The stretch stays the same and only its pixels change, so ViewChanged is not emitted.
    Redraw();
}

void PlotView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a usual wheel. Two notches zoom by 1.5 squared, 2.25; finer
    // devices give fractions, and turning back gives negative steps that widen.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        Zoom(std::pow(kZoomStep, steps), TimeAt(event->position().x()));
    }
    event->accept();
}

void PlotView::keyPressEvent(QKeyEvent* event) {
    // The arrows pan by a quarter of what is shown; Home shows the whole file.
    const double quarter = (ViewEndMs() - ViewStartMs()) / 4;
    switch (event->key()) {
    case Qt::Key_Left:
        SetView(ViewStartMs() - quarter, ViewEndMs() - quarter);
        return;
    case Qt::Key_Right:
        SetView(ViewStartMs() + quarter, ViewEndMs() + quarter);
        return;
    case Qt::Key_Home:
        ShowAll();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0);
    if (pan) {
        m_drag = Drag::Pan;
        // The stretch at the press is kept, and each move is reckoned from it. Adding to the
        // current stretch would count the earlier moves again.
        m_panStartMs = ViewStartMs();
        m_panEndMs = ViewEndMs();
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        m_drag = Drag::Band;
        m_band->setGeometry(QRect(m_pressAt, QSize()));
        m_band->show();
    }
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_drag == Drag::None) {
        const plot::Rect& p = PlotRect();
        if (at.x() >= p.left && at.x() <= p.right && at.y() >= p.top && at.y() <= p.bottom) {
            Q_EMIT Pointed(TimeAt(at.x()), at);
        } else {
            Q_EMIT PointLeft();
        }
    } else if (m_drag == Drag::Pan) {
        // 8000 ms over 800 pixels is 10 ms a pixel, so dragging 100 pixels to the left shows a
        // stretch 1000 ms later.
        const double msPerPixel =
            (m_panEndMs - m_panStartMs) / std::max(1.0, PlotRect().right - PlotRect().left);
        const double shift = (m_pressAt.x() - at.x()) * msPerPixel;
        SetView(m_panStartMs + shift, m_panEndMs + shift);
    } else if (m_drag == Drag::Band) {
        const int top = static_cast<int>(PlotRect().top);
        const int bottom = static_cast<int>(PlotRect().bottom);
        // Only the x of the pointer counts: the band is as tall as the plot, and min and max let
        // it be drawn in either direction.
        m_band->setGeometry(QRect(QPoint(std::min(m_pressAt.x(), at.x()), top),
                                  QPoint(std::max(m_pressAt.x(), at.x()), bottom)));
    }
}

void PlotView::leaveEvent(QEvent* event) {
    Q_EMIT PointLeft();
    QWidget::leaveEvent(event);
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == Drag::Band) {
        m_band->hide();
        const int x = event->position().toPoint().x();
        // A click is no stretch: only a drag of a few pixels zooms.
        if (std::abs(x - m_pressAt.x()) >= 4) {
            // Both times are read before SetView, which lays out anew and changes what an x means.
            const double a = TimeAt(std::min(x, m_pressAt.x()));
            const double b = TimeAt(std::max(x, m_pressAt.x()));
            SetView(a, b);
        }
    }
    m_drag = Drag::None;
    unsetCursor();
}

} // namespace ui
