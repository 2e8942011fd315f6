// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/Thumbnails.h"

#include "ui/common/Records.h"
#include "ui/common/ReportProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace ui {

namespace {

// The memory the pictures may take, in KiB: a few thousand of them.
constexpr int kMemoryKiB = 64 * 1024;

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

int CostOf(const Thumbnails::Picture& picture) {
    return std::max(1, static_cast<int>(static_cast<qint64>(picture.pixmap.width()) *
                                        picture.pixmap.height() * 4 / 1024));
}

// What korvane-report said of path when it made no picture: the error of its record, else the
// first line of what it wrote on standard error, without the program's and the file's names.
QString WhyNone(const QByteArray& output, const QByteArray& errors, const std::string& path) {
    const QJsonObject record =
        QJsonDocument::fromJson(output.trimmed().split('\n').back()).object();
    QString error =
        record.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
    if (!error.isEmpty()) {
        return error;
    }
    QString line = QString::fromLocal8Bit(errors).trimmed().section(QLatin1Char('\n'), 0, 0);
    for (const QString& name : {QStringLiteral("korvane-report: "), DisplayName(path) + ": "}) {
        if (line.startsWith(name)) {
            line.remove(0, name.size());
        }
    }
    return line.isEmpty() ? QStringLiteral("no keyframe could be decoded") : line;
}

} // namespace

Thumbnails::Thumbnails(const QString& cacheFolder, int processes, QObject* parent)
    : QObject(parent), m_cacheFolder(cacheFolder), m_memory(kMemoryKiB) {
    m_slots.resize(static_cast<std::size_t>(std::max(processes, 1)));
}

Thumbnails::~Thumbnails() {
    // The pictures under way are of no use now: their runs end at once.
    for (Slot& slot : m_slots) {
        if (slot.process && slot.process->Running()) {
            slot.process->kill();
            slot.process->waitForFinished(2000);
        }
    }
}

QString Thumbnails::DefaultCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/thumbnails");
}

QByteArray Thumbnails::KeyOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    // The name's bytes, then the size and the modification time: a file changed in place, or
    // another file of the name, has another key.
    return Bytes(path) + '\0' + QByteArray::number(static_cast<qint64>(status.st_size)) + ':' +
           QByteArray::number(static_cast<qint64>(status.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qint64>(status.st_mtim.tv_nsec));
}

int Thumbnails::Running() const {
    int running = m_making;
    for (const Slot& slot : m_slots) {
        running += slot.request ? 1 : 0;
    }
    return running;
}

std::optional<Thumbnails::Picture> Thumbnails::Find(const std::string& path, std::int64_t atMs) {
    const QByteArray name = Bytes(path);
    if (const Picture* known = m_memory.object(name)) {
        return *known;
    }
    if (m_asked.count(name) != 0) {
        return std::nullopt;
    }
    Request request{path, KeyOf(path), atMs};
    if (request.key.isEmpty()) {
        const Picture none{{}, 0, QStringLiteral("the file cannot be read")};
        Keep(request, none, false);
        return none;
    }
    if (std::optional<Picture> cached = FromDisk(request.key)) {
        Keep(request, *cached, false);
        return cached;
    }
    m_asked.insert(name);
    m_queue.push_back(std::move(request));
    StartNext();
    return std::nullopt;
}

void Thumbnails::KeepOnly(const std::vector<std::string>& paths) {
    std::set<QByteArray> shown;
    for (const std::string& path : paths) {
        shown.insert(Bytes(path));
    }
    std::erase_if(m_queue, [&](const Request& request) {
        if (shown.count(Bytes(request.path)) != 0) {
            return false;
        }
        m_asked.erase(Bytes(request.path));
        return true;
    });
    for (Slot& slot : m_slots) {
        if (!slot.request || shown.count(Bytes(slot.request->path)) != 0) {
            continue;
        }
        // The run ends; its process goes when it has.
        m_asked.erase(Bytes(slot.request->path));
        slot.request.reset();
        ReportProcess* process = slot.process.release();
        process->disconnect(this);
        if (process->Running()) {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        } else {
            process->deleteLater();
        }
        QDir(slot.folder).removeRecursively();
    }
    StartNext();
}

void Thumbnails::Forget() {
    m_memory.clear();
}

QString Thumbnails::CachePath(const QByteArray& key) const {
    return m_cacheFolder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

std::optional<Thumbnails::Picture> Thumbnails::FromDisk(const QByteArray& key) const {
    if (m_cacheFolder.isEmpty()) {
        return std::nullopt;
    }
    const QString base = CachePath(key);
    QImage image(base + QStringLiteral(".png"));
    if (!image.isNull()) {
        return Picture{
            QPixmap::fromImage(image), image.text(QStringLiteral("ms")).toLongLong(), {}};
    }
    QFile none(base + QStringLiteral(".none"));
    if (none.open(QIODevice::ReadOnly)) {
        return Picture{{}, 0, QString::fromUtf8(none.readAll())};
    }
    return std::nullopt;
}

void Thumbnails::Keep(const Request& request, const Picture& picture, bool onDisk) {
    m_memory.insert(Bytes(request.path), new Picture(picture), CostOf(picture));
    // The pictures themselves are written as they are made; here, why a file has none.
    if (!onDisk || !picture.pixmap.isNull() || m_cacheFolder.isEmpty() ||
        !QDir().mkpath(m_cacheFolder)) {
        return;
    }
    // Written whole or not at all; a cache that cannot be written costs only the time to ask
    // again.
    QSaveFile file(CachePath(request.key) + QStringLiteral(".none"));
    if (file.open(QIODevice::WriteOnly) && file.write(picture.why.toUtf8()) >= 0) {
        file.commit();
    }
}

void Thumbnails::StartNext() {
    for (std::size_t index = 0; index < m_slots.size() && !m_queue.empty(); ++index) {
        Slot& slot = m_slots[index];
        if (slot.request) {
            continue;
        }
        slot.request = std::move(m_queue.front());
        m_queue.pop_front();
        slot.folder = m_work.path() + QStringLiteral("/%1").arg(m_started++);
        QDir().mkpath(slot.folder);
        slot.process = std::make_unique<ReportProcess>();
        slot.process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(slot.process.get(), &QProcess::finished, this,
                [this, index](int exitCode, QProcess::ExitStatus status) {
                    Finished(m_slots[index], exitCode, status == QProcess::NormalExit);
                });
        slot.process->Run({"--thumbnails", PathOfName(slot.folder), "--at",
                           std::to_string(std::max<std::int64_t>(slot.request->atMs, 0)),
                           "--format", "json", "--", slot.request->path});
    }
}

void Thumbnails::Finished(Slot& slot, int exitCode, bool normal) {
    if (!slot.request) {
        return;
    }
    const Request request = std::move(*slot.request);
    slot.request.reset();
    const QByteArray output = slot.process->readAllStandardOutput();
    const QByteArray errorOutput = slot.process->readAllStandardError();
    slot.process.release()->deleteLater();
    const QFileInfoList written =
        QDir(slot.folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    // Status 0 or 1 is korvane-report's word on the file; any other (it did not run, was ended,
    // or is of a version without these options) says nothing of it, and is not kept on disk.
    const bool said = normal && (exitCode == 0 || exitCode == 1);
    if (written.isEmpty()) {
        QDir(slot.folder).removeRecursively();
        Picture picture;
        const QString why = WhyNone(output, errorOutput, request.path);
        picture.why =
            said ? why
                 : QStringLiteral("korvane-report failed (status %1): %2").arg(exitCode).arg(why);
        m_asked.erase(Bytes(request.path));
        Keep(request, picture, said);
        Q_EMIT Ready(Bytes(request.path));
        StartNext();
        return;
    }
    const QJsonObject record =
        QJsonDocument::fromJson(output.trimmed().split('\n').back()).object();
    const QJsonArray pictures = record.value(QLatin1String("thumbnails")).toArray();
    const std::int64_t ms =
        pictures.isEmpty()
            ? request.atMs
            : pictures.first().toObject().value(QLatin1String("ms")).toInteger(request.atMs);
    // The picture is read, made small and written to the cache off the windows' thread.
    const QString file = written.front().filePath();
    const QString folder = slot.folder;
    const QString cached = m_cacheFolder.isEmpty() ? QString() : CachePath(request.key);
    ++m_making;
    m_pool.start([this, request, file, folder, cached, ms] {
        QImage image(file);
        QDir(folder).removeRecursively();
        if (!image.isNull()) {
            image = image.scaledToHeight(kHeight, Qt::SmoothTransformation);
            image.setText(QStringLiteral("ms"), QString::number(ms));
            if (!cached.isEmpty() && QDir().mkpath(QFileInfo(cached).absolutePath())) {
                // Written whole or not at all; a cache that cannot be written costs only the
                // time to make the picture again.
                QSaveFile save(cached + QStringLiteral(".png"));
                if (save.open(QIODevice::WriteOnly) && image.save(&save, "PNG")) {
                    save.commit();
                }
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, request, image, ms] {
                Picture picture{QPixmap::fromImage(image), ms, {}};
                if (image.isNull()) {
                    picture.why = QStringLiteral("korvane-report wrote no picture that reads");
                }
                --m_making;
                m_asked.erase(Bytes(request.path));
                Keep(request, picture, false);
                Q_EMIT Ready(Bytes(request.path));
            },
            Qt::QueuedConnection);
    });
    StartNext();
}

} // namespace ui
