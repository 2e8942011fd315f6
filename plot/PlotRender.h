// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/PlotGeometry.h"
#include "plot/PlotViews.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QPainter;

// Paints the laid-out bitrate picture, and renders it as PNG or SVG bytes. Needs a
// QGuiApplication (for the fonts), on any platform, the offscreen one included.
namespace plot {

enum class Format { Png, Svg };

// The format a file name asks for by its extension, .png or .svg in any case; nullopt otherwise.
std::optional<Format> FormatOfFileName(const QString& fileName);

// Paints g onto a device of g.width x g.height pixels.
void Paint(QPainter& painter, const Geometry& g);

// The whole picture, laid out for width x height pixels, as the bytes of a file.
QByteArray Render(const PlotData& data, int width, int height, Format format);

// The same for a view of the frames, the GOPs or the buffer.
void PaintView(QPainter& painter, const ViewGeometry& g);
QByteArray RenderView(const ViewData& data, int width, int height, Format format);

} // namespace plot
