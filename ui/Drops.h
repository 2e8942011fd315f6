// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QMimeData;

// What a drop onto a window brings, as the file system's bytes.
namespace ui {

// The bytes of the first local file or folder a drop brings; "" for anything else (a web
// address, text). The name's bytes come from the URL's escapes: decoding it to text would lose
// those of a name that is no UTF-8.
std::string DroppedPath(const QMimeData* data);

bool IsFolder(const std::string& path);

} // namespace ui
