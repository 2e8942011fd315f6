// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>

namespace ui {

// A picture that keeps what is drawn on it: the bars are drawn while the histogram window is
// hidden, and must all be there when it is shown, however often it is hidden and shown again.
// Drawing goes into an image of its own in user coordinates; painting only copies the image.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The user coordinate system: x from 0 to width, y from 0 (top) to height (bottom).
    void SetScale(float width, float height);
    float ScaleWidth() const { return m_scaleWidth; }
    float ScaleHeight() const { return m_scaleHeight; }

    // Fills the picture with the background colour; the scale stays.
    void Clear();
    // A straight line in the drawing colour, between two points in user units.
    void DrawLine(float x1, float y1, float x2, float y2);

    // What the picture shows, without its border.
    QImage Image();
    QColor BackColor() const { return m_backColor; }
    QColor ForeColor() const { return m_foreColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitImage();

    QColor m_backColor{Qt::white};
    QColor m_foreColor{0x1f, 0x4e, 0x9a};
    float m_scaleWidth = 0;
    float m_scaleHeight = 0;
    QImage m_image;
};

} // namespace ui
