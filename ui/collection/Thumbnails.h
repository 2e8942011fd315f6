// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class ReportProcess;

// The pictures of the collection view: for each file, its keyframe nearest a tenth of its
// playing time, made by korvane-report --thumbnails in a child process, so that the windows
// decode nothing themselves. A picture is made only when a row in view asks for it: at most a
// few child processes run at a time, in the order the rows asked, and what rows that left the
// view asked for is dropped. Each picture, or why there is none, is kept in memory and in the
// cache folder, by the file's path, size and modification time, so that it is made once.
class Thumbnails : public QObject {
    Q_OBJECT

public:
    static constexpr int kHeight = 54; // of a picture, in pixels

    // A file's picture, or why it has none.
    struct Picture {
        QPixmap pixmap; // null when there is none
        std::int64_t ms = 0;
        QString why; // why there is none
    };

    // With cacheFolder empty, nothing is kept on disk.
    explicit Thumbnails(const QString& cacheFolder, int processes = 2, QObject* parent = nullptr);
    ~Thumbnails() override;

    // The user's cache folder of the pictures.
    static QString DefaultCacheFolder();

    // The picture of path (bytes) at about atMs, when it is made or cached; else it is asked
    // for (once) and Ready follows when it is done.
    std::optional<Picture> Find(const std::string& path, std::int64_t atMs);
    // Drops what was asked for every file but these, the files in view: the pictures not yet
    // made, and the runs that make them.
    void KeepOnly(const std::vector<std::string>& paths);
    // Forgets what memory holds, for files that may have changed since.
    void Forget();

    // The runs of korvane-report started so far, and the pictures under way.
    int Started() const { return m_started; }
    int Running() const;

Q_SIGNALS:
    // path's picture (or why there is none) is ready.
    void Ready(const QByteArray& path);

private:
    struct Request {
        std::string path;
        QByteArray key; // of the path, size and modification time
        std::int64_t atMs = 0;
    };
    struct Slot {
        std::unique_ptr<ReportProcess> process;
        std::optional<Request> request;
        QString folder; // where korvane-report writes the picture
    };

    // The key of a file as it is now; empty when it cannot be read.
    static QByteArray KeyOf(const std::string& path);
    // The cache's file of key, without its extension.
    QString CachePath(const QByteArray& key) const;
    std::optional<Picture> FromDisk(const QByteArray& key) const;
    void Keep(const Request& request, const Picture& picture, bool onDisk);
    void StartNext();
    void Finished(Slot& slot, int exitCode, bool normal);

    QString m_cacheFolder;
    QTemporaryDir m_work;
    QCache<QByteArray, Picture> m_memory;
    std::deque<Request> m_queue;
    std::set<QByteArray> m_asked; // the keys queued or being made
    std::vector<Slot> m_slots;
    int m_started = 0;
    int m_making = 0;   // pictures read and made small off the windows' thread
    QThreadPool m_pool; // reads and writes the pictures; its tasks end before the rest goes
};

} // namespace ui
