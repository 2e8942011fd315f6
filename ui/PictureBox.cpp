// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PictureBox.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace ui {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::SetScale(float width, float height) {
    m_scaleWidth = width;
    m_scaleHeight = height;
}

void PictureBox::Clear() {
    FitImage();
    m_image.fill(m_backColor);
    update();
}

void PictureBox::DrawLine(float x1, float y1, float x2, float y2) {
    FitImage();
    // Scales that are zero, or not numbers at all, map nothing onto the picture.
    if (!std::isnormal(m_scaleWidth) || !std::isnormal(m_scaleHeight) || m_image.isNull()) {
        return;
    }
    const double sx = m_image.width() / static_cast<double>(m_scaleWidth);
    const double sy = m_image.height() / static_cast<double>(m_scaleHeight);
    QPainter painter(&m_image);
    // One user unit wide, so that the bars stand as columns with a gap of one unit between them.
    QPen pen(m_foreColor, std::max(1.0, std::floor(std::abs(sx))), Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(x1 * sx, y1 * sy), QPointF(x2 * sx, y2 * sy));
    update();
}

QImage PictureBox::Image() {
    FitImage();
    return m_image;
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    FitImage();
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), m_image);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    FitImage();
}

void PictureBox::FitImage() {
    // A hidden widget gets its resize event only when it is first shown, and the bars are drawn
    // before that, so the image follows the geometry itself.
    const QSize size = contentsRect().size();
    if (m_image.size() != size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(m_backColor);
        if (!m_image.isNull()) {
            QPainter painter(&image);
            painter.drawImage(0, 0, m_image);
        }
        m_image = image;
    }
}

} // namespace ui
