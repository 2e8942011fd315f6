// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>

class QWidget;

namespace ui {

// Places a window as it was (saved: QWidget::saveGeometry's bytes), else at wanted; either way it
// fits the available geometry of its screen, and a window saved on a screen that is gone or
// smaller now comes back onto this one.
void PlaceWindow(QWidget& window, const QByteArray& saved, QSize wanted);

} // namespace ui
