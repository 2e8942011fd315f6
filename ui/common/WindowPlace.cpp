// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

void PlaceWindow(QWidget& window, const QByteArray& saved, QSize wanted) {
    const bool restored = !saved.isEmpty() && window.restoreGeometry(saved);
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        if (!restored) {
            window.resize(wanted);
        }
        return;
    }
    const QRect available = screen->availableGeometry();
    // The frame the window manager adds is not known before the window is shown: room is left.
    const QSize room(std::max(available.width() - 16, 200), std::max(available.height() - 48, 150));
    QSize size = restored ? window.size() : wanted;
    size = size.boundedTo(room).expandedTo(window.minimumSizeHint().boundedTo(room));
    window.resize(size);
    QRect frame(window.pos(), size);
    if (!restored) {
        frame.moveCenter(available.center());
    }
    // Back onto the screen: whole when it fits, its top left corner at least.
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - size.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - size.height()));
    window.move(frame.topLeft());
}

} // namespace ui
