// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Drops.h"

#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace ui {

// Takes a drop's path as raw bytes and tells folders from files.
std::string DroppedPath(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty() ||
        !data->urls().constFirst().isLocalFile()) {
        return {};
    }
    // FullyEncoded keeps an escape such as %E9, which then decodes to the single byte E9.
    return QByteArray::fromPercentEncoding(
               data->urls().constFirst().path(QUrl::FullyEncoded).toLatin1())
        .toStdString();
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    // stat follows links, and fails on "", giving false.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace ui
