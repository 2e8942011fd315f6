// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/PlotGeometry.h"
#include "plot/PlotRender.h"
#include "plot/PlotViews.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <vector>

class QRubberBand;

namespace ui {

// The picture of the inspector, drawn by the plot library as korvane-report --plot draws it (the
// windows' bitrate, or with --view the frames, the GOPs or the buffer): the wheel zooms about the
// pointer, a drag with the left button zooms into the stretch it covers, a drag with the middle
// button (or with Ctrl held) pans. The picture is painted into an image at the screen's pixel ratio
// whenever the data, the view or the size change; paintEvent only copies it.
class PlotView : public QWidget {
    Q_OBJECT

public:
    explicit PlotView(QWidget* parent = nullptr);

    // Shows the windows' bitrate, or another view; keeps the stretch of time shown when
    // keepView, else shows all of it.
    void SetData(plot::PlotData shown, bool keepView = false);
    void SetViewData(plot::ViewData shown, bool keepView = false);
    const plot::PlotData& Data() const { return m_data; }
    // The other view shown, or nullptr while the windows' bitrate is.
    const plot::ViewData* ViewData() const { return m_isView ? &m_view : nullptr; }

    // The stretch shown, [start, end) in milliseconds.
    double ViewStartMs() const {
        return m_isView ? m_viewGeometry.axisStartMs : m_geometry.axisStartMs;
    }
    double ViewEndMs() const { return m_isView ? m_viewGeometry.axisEndMs : m_geometry.axisEndMs; }
    // The time at x and the x of a time, by the picture shown.
    double TimeAt(double x) const;
    double XAt(double ms) const;
    void SetView(double startMs, double endMs);
    void ZoomIn();
    void ZoomOut();
    void ShowAll();
    // Brings ms into view, in the middle when it was outside, and marks it.
    void ShowTime(std::int32_t ms);

    const plot::Geometry& Layout() const { return m_geometry; }
    const plot::ViewGeometry& ViewLayout() const { return m_viewGeometry; }
    // The picture as shown, as the bytes of a PNG or SVG file.
    QByteArray Picture(plot::Format format) const;
    QImage Image() const { return m_image; }
    // Marks the frames at these times as failing to decode; empty: no mark.
    void SetFailedFrames(std::vector<std::int32_t> ms);
    const std::vector<std::int32_t>& FailedFrames() const { return m_failedMs; }

    QSize sizeHint() const override { return {900, 380}; }
    QSize minimumSizeHint() const override { return {plot::kMinWidth, plot::kMinHeight}; }

Q_SIGNALS:
    void ViewChanged();
    // The pointer rests on the plot at the time ms, at in the view's coordinates; or left it.
    void Pointed(double ms, QPoint at);
    void PointLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Zoom(double factor, double aroundMs);
    const plot::Rect& PlotRect() const { return m_isView ? m_viewGeometry.plot : m_geometry.plot; }
    void SetStretch(double startMs, double endMs);
    void Redraw();
    double FullEndMs() const;

    plot::PlotData m_data;
    plot::Geometry m_geometry;
    plot::ViewData m_view;
    plot::ViewGeometry m_viewGeometry;
    bool m_isView = false;
    QImage m_image;
    std::vector<std::int32_t> m_failedMs;
    QRubberBand* m_band = nullptr;
    QPoint m_pressAt;
    double m_panStartMs = 0;
    double m_panEndMs = 0;
    enum class Drag { None, Band, Pan } m_drag = Drag::None;
};

} // namespace ui
