// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/PlotView.h"

#include <QFontMetricsF>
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
// The factor of one zoom step: zooming in turns a stretch of 60 s into 40 s, and zooming out turns
// it back.
constexpr double kZoomStep = 1.5;

// Used to measure the labels for the layout. The size is in pixels, like the width and height the
// layout is given.
QFont LegendFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(12);
    return font;
}

} // namespace

PlotView::PlotView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plot"));
    // Qt no longer clears the background with this set, so paintEvent must cover the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    setToolTip(QStringLiteral("Wheel: zoom. Drag: zoom into a stretch. Middle or Ctrl+drag: pan."));
}

// The latest end among bars, columns and line points, but at least one window and at least 1000
// ms, so that the range is never empty: without data, windows of 500 ms give 1000 and windows of
// 5000 ms give 5000.
double PlotView::FullEndMs() const {
    double end = 0;
    for (const plot::WindowBitrate& w : m_data.windows) {
        end = std::max(end, static_cast<double>(w.endMs));
    }
    for (const plot::Column& column : m_data.columns) {
        end = std::max(end, column.endMs);
    }
    for (const plot::Point& point : m_data.line) {
        end = std::max(end, point.x);
    }
    return std::max(end, static_cast<double>(std::max(m_data.windowMs, 1000)));
}

// The visible stretch is stored inside m_data, so it is read before the new data replaces it and
// then put back. Without keepView both ends become 0, the form SetView also stores for the whole
// range.
void PlotView::SetData(plot::PlotData shown, bool keepView) {
    const double start = m_data.viewStartMs;
    const double end = m_data.viewEndMs;
    m_data = std::move(shown);
    if (keepView) {
        m_data.viewStartMs = start;
        m_data.viewEndMs = end;
    } else {
        m_data.viewStartMs = 0;
        m_data.viewEndMs = 0;
    }
    Redraw();
    Q_EMIT ViewChanged();
}

void PlotView::SetView(double startMs, double endMs) {
    const double full = FullEndMs();
    const double shortest = kShortestWindows * std::max(m_data.windowMs, 1);
    // The inner min keeps the lower bound from exceeding the upper one when the data is shorter
    // than four windows. With 60000 ms of data and windows of 1000 ms, a request for 59000 to
    // 61000 is widened to 4000 ms and shifted back to 56000 to 60000.
    double span = std::clamp(endMs - startMs, std::min(shortest, full), full);
    double start = std::clamp(startMs, 0.0, full - span);
    if (start <= 0 && span >= full) {
        m_data.viewStartMs = 0;
        m_data.viewEndMs = 0;
    } else {
        m_data.viewStartMs = start;
        m_data.viewEndMs = start + span;
    }
    Redraw();
    Q_EMIT ViewChanged();
}

// Keeps aroundMs at the same relative place in the view, unless SetView has to shift the result at
// an end. From 0 to 60000 with factor 1.5 around 15000, the ratio is 0.25 and the new span 40000,
// which gives 5000 to 45000.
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
    // Set before SetView, which redraws and so already shows the mark. A time outside the view is
    // centred with the span kept: 50000 in a view of 0 to 20000 gives 40000 to 60000.
    m_data.markMs = ms;
    if (ms < ViewStartMs() || ms > ViewEndMs()) {
        const double span = ViewEndMs() - ViewStartMs();
        SetView(ms - span / 2, ms + span / 2);
        return;
    }
    Redraw();
}

// Drawn anew from m_data, not copied from the screen image, and never smaller than the plot's
// minimum size.
QByteArray PlotView::Picture(plot::Format format) const {
    return plot::Render(m_data, std::max(width(), plot::kMinWidth),
                        std::max(height(), plot::kMinHeight), format);
}

// Must follow each change of m_data or of the widget's size: it renews both the image paintEvent
// shows and the geometry by which the mouse handlers turn pixels into times.
void PlotView::Redraw() {
    const QFontMetricsF metrics(LegendFont());
    m_geometry = plot::Layout(m_data, width(), height(), [&metrics](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    });
    // At the screen's pixel ratio, so that a scaled desktop shows it sharp.
    const qreal ratio = devicePixelRatioF();
    m_image = QImage(QSize(m_geometry.width, m_geometry.height) * ratio, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    {
        // The inner block ends the painter before the image is used any further.
        QPainter painter(&m_image);
        plot::Paint(painter, m_geometry);
    }
    update();
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(QPointF(0, 0), m_image);
}

void PlotView::resizeEvent(QResizeEvent*) {
    Redraw();
}

void PlotView::wheelEvent(QWheelEvent* event) {
    // One notch of a common wheel is 120 units; finer devices send fractions. Two notches zoom by
    // 1.5 squared, 2.25, and one notch back by 1 / 1.5.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        Zoom(std::pow(kZoomStep, steps), plot::TimeAtX(m_geometry, event->position().x()));
    }
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    const bool pan =
        event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) != 0);
    if (pan) {
        m_drag = Drag::Pan;
        // The stretch at the press is kept because each move works out the pan from it and not
        // from the view already shifted, so moves do not add up.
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
    if (m_drag == Drag::Pan) {
        // With 40000 ms over 800 pixels, a pixel is 50 ms, and dragging 100 pixels to the right
        // shifts the view by -5000 ms, to earlier times. The lower limit of 1 prevents a division
        // by zero in a tiny plot.
        const double msPerPixel = (m_panEndMs - m_panStartMs) /
                                  std::max(1.0, m_geometry.plot.right - m_geometry.plot.left);
        const double shift = (m_pressAt.x() - at.x()) * msPerPixel;
        SetView(m_panStartMs + shift, m_panEndMs + shift);
    } else if (m_drag == Drag::Band) {
        const int top = static_cast<int>(m_geometry.plot.top);
        const int bottom = static_cast<int>(m_geometry.plot.bottom);
        // The band spans the plot's full height, since only time is chosen; min and max let the
        // drag run either way.
        m_band->setGeometry(QRect(QPoint(std::min(m_pressAt.x(), at.x()), top),
                                  QPoint(std::max(m_pressAt.x(), at.x()), bottom)));
    }
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == Drag::Band) {
        m_band->hide();
        const int x = event->position().toPoint().x();
        // A click is no stretch: only a drag of a few pixels zooms.
        if (std::abs(x - m_pressAt.x()) >= 4) {
            const double a = plot::TimeAtX(m_geometry, std::min(x, m_pressAt.x()));
            const double b = plot::TimeAtX(m_geometry, std::max(x, m_pressAt.x()));
            SetView(a, b);
        }
    }
    // Reset on every release, so that later moves neither pan nor stretch the band.
    m_drag = Drag::None;
    unsetCursor();
}

} // namespace ui
