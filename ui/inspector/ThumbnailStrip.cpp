// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/ThumbnailStrip.h"

#include "realmedia/ClockText.h"
#include "ui/common/Records.h"
#include "ui/inspector/PlotView.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Room each picture of the strip gets, and the most a strip asks for at once.
constexpr double kSlotWidth = 100;
constexpr std::size_t kMostPictures = 16;
// Pictures kept per file; past it the cache starts over with those in view.
constexpr std::size_t kMostKept = 256;

// The round step of 1, 2 or 5 times a power of ten milliseconds at or above ms.
double RoundStep(double ms) {
    // The largest power of ten not above ms, or 1 for smaller values. For 1300 it is 1000, and the
    // first multiple that reaches 1300 is 2000; for 700 it is 100, and the step is 1000.
    double power = 1;
    while (power * 10 <= ms) {
        power *= 10;
    }
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= ms) {
            return factor * power;
        }
    }
    return 10 * power;
}

} // namespace

// The strip keeps a reference to the plot and reads its stretch and positions while painting, so
// the plot has to outlive it.
ThumbnailStrip::ThumbnailStrip(PlotView& plot, QWidget* parent) : QWidget(parent), m_plot(plot) {
    setObjectName(QStringLiteral("thumbnailStrip"));
    setFixedHeight(kHeight);
    connect(&m_plot, &PlotView::ViewChanged, this, &ThumbnailStrip::Follow);
    connect(&m_run, &ReportRun::Line, this, &ThumbnailStrip::Read);
    connect(&m_run, &ReportRun::Ended, this, &ThumbnailStrip::RunEnded);
}

ThumbnailStrip::~ThumbnailStrip() = default;

void ThumbnailStrip::SetFile(const std::string& path) {
    m_path = path;
    m_run.Cancel();
    // RunEnded marks whatever is still in m_asking as asked. Emptied here, the cancelled run
    // leaves no times of the old file behind for the new one.
    m_asking.clear();
    m_asked.clear();
    m_pictures.clear();
    m_wanted.clear();
    m_extra.reset();
    m_failure.clear();
    // Dropping the QTemporaryDir also removes its folder with the old file's pictures. An empty
    // path leaves none, and StartNext then does nothing.
    m_dir.reset();
    if (!path.empty()) {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                QStringLiteral("/korvane-pictures-XXXXXX"));
    }
    Follow();
}

// Looks through all the pictures kept; nullptr when there are none. The result points into
// m_pictures, so it must not be held past a SetFile or a Follow, which may empty it.
const Thumbnail* ThumbnailStrip::Nearest(double ms) const {
    const Thumbnail* nearest = nullptr;
    for (const auto& [at, picture] : m_pictures) {
        if (nearest == nullptr || std::abs(at - ms) < std::abs(nearest->ms - ms)) {
            nearest = &picture;
        }
    }
    return nearest;
}

void ThumbnailStrip::Want(double ms) {
    // Clamped before the cast, as converting a double outside the range of int32 is undefined.
    const auto at = static_cast<std::int32_t>(std::clamp(ms, 0.0, 2147483647.0));
    if (!m_asked.contains(at)) {
        // Holds one time only: while a run is under way, a newer wish replaces the one waiting,
        // and RunEnded takes it up through StartNext.
        m_extra = at;
        StartNext();
    }
}

// The times for the stretch shown: the middles of round steps, about one per slot.
void ThumbnailStrip::Follow() {
    m_wanted.clear();
    const double start = std::max(m_plot.ViewStartMs(), 0.0);
    const double end = m_plot.ViewEndMs();
    if (m_path.empty() || end <= start) {
        update();
        return;
    }
    // A strip 950 pixels wide has 9 slots; a very narrow one still has 1.
    const auto slots = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(width(), 1) / kSlotWidth), 1, kMostPictures);
    // 0 to 10000 ms in 5 slots gives steps of 2000 and the times 1000, 3000, 5000, 7000 and 9000.
    const double step = RoundStep((end - start) / static_cast<double>(slots));
    // Steps are counted from time 0, not from the start of the stretch, so panning at the same
    // zoom comes upon the same times again and finds their pictures kept.
    for (double k = std::floor(start / step); (k + 0.5) * step < end; ++k) {
        const double t = (k + 0.5) * step;
        if (t >= start && t <= 2147483647.0 && m_wanted.size() < 2 * kMostPictures) {
            m_wanted.push_back(static_cast<std::int32_t>(t));
        }
    }
    // Both are emptied together. A time left in m_asked without its picture would count as asked
    // and not be fetched again.
    if (m_pictures.size() > kMostKept) {
        m_pictures.clear();
        m_asked.clear();
    }
    StartNext();
    update();
}

void ThumbnailStrip::StartNext() {
    // One run at a time: what is wanted meanwhile stays in m_wanted and m_extra until RunEnded
    // calls here again.
    if (m_run.Running() || m_path.empty() || !m_dir || !m_dir->isValid()) {
        return;
    }
    m_asking.clear();
    for (const std::int32_t t : m_wanted) {
        if (!m_asked.contains(t)) {
            m_asking.push_back(t);
        }
    }
    if (m_extra && !m_asked.contains(*m_extra) && m_asking.size() < kMostPictures * 2) {
        m_asking.push_back(*m_extra);
    }
    m_extra.reset();
    if (m_asking.empty()) {
        return;
    }
    // A folder for each run: the names of its pictures tell their places, not their times.
    const QString folder = m_dir->filePath(QStringLiteral("run-%1").arg(++m_runs));
    QDir().mkpath(folder);
    std::string times;
    for (const std::int32_t t : m_asking) {
        times += (times.empty() ? "" : ",") + std::to_string(t);
    }
    // The times go as one list such as 1000,3000, and Read relies on m_asking keeping that order.
    // After "--" a path that begins with a dash is still taken as a file name.
    m_run.Start(
        {"--thumbnails", PathOfName(folder), "--at", times, "--format", "json", "--", m_path});
}

// {"file":..., "thumbnails":[{"path","ms","offset","width","height"}, ...]}
void ThumbnailStrip::Read(const QByteArray& line) {
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    const QJsonArray pictures = record.value(QLatin1String("thumbnails")).toArray();
    std::vector<std::int32_t> got;
    for (const QJsonValue value : pictures) {
        const QJsonObject p = value.toObject();
        Thumbnail picture;
        picture.ms = static_cast<std::int32_t>(p.value(QLatin1String("ms")).toInteger());
        picture.offset = static_cast<std::uint64_t>(p.value(QLatin1String("offset")).toInteger());
        picture.path = p.value(QLatin1String("path")).toString();
        const QImage image(picture.path);
        if (image.isNull()) {
            continue;
        }
        // Scaled to the screen's pixels, then marked with their ratio: at ratio 2 the image is
        // twice kPictureHeight high and still takes up kPictureHeight in the strip.
        picture.image =
            image.scaledToHeight(static_cast<int>(std::lround(kPictureHeight * devicePixelRatio())),
                                 Qt::SmoothTransformation);
        picture.image.setDevicePixelRatio(devicePixelRatio());
        got.push_back(picture.ms);
        // Kept under the picture's own time, not the one asked for, so several times that lead to
        // the same picture share one entry. m_asked makes the link.
        m_pictures[picture.ms] = std::move(picture);
    }
    if (got.empty()) {
        if (m_failure.isEmpty() && record.contains(QLatin1String("error"))) {
            m_failure = record.value(QLatin1String("error"))
                            .toObject()
                            .value(QLatin1String("message"))
                            .toString();
        }
        return;
    }
    // One picture for each time asked for, in their order; else each has the nearest.
    if (got.size() == m_asking.size()) {
        // Asked for 1000 and 3000, got 960 and 2880: 1000 leads to 960 and 3000 to 2880.
        for (std::size_t k = 0; k < got.size(); ++k) {
            m_asked[m_asking[k]] = got[k];
        }
        Q_EMIT PicturesChanged();
        update();
        return;
    }
    // Asked for 1000, 3000 and 5000, got only 960 and 4800: 3000 is 2040 from the first and 1800
    // from the second, so it takes 4800.
    for (const std::int32_t t : m_asking) {
        const auto nearest = std::min_element(got.begin(), got.end(), [t](auto a, auto b) {
            // Widened to 64 bits so that the difference can't overflow.
            return std::abs(static_cast<std::int64_t>(a) - t) <
                   std::abs(static_cast<std::int64_t>(b) - t);
        });
        m_asked[t] = *nearest;
    }
    Q_EMIT PicturesChanged();
    update();
}

void ThumbnailStrip::RunEnded(bool whole, int exitCode) {
    // A cancelled run is no failure and leaves the message as it was.
    if (!whole && !m_run.Cancelled()) {
        m_failure = m_run.Errors().isEmpty() ? QStringLiteral("korvane-report ended early")
                                             : m_run.Errors();
    } else if (whole && exitCode != 0 && m_failure.isEmpty()) {
        m_failure = m_run.Errors();
    }
    // Asked is asked: a time that gave no picture is not asked for again.
    for (const std::int32_t t : m_asking) {
        // emplace leaves the times that Read has already linked. The others get -1, under which no
        // picture is found, so paintEvent leaves their place blank.
        m_asked.emplace(t, -1);
    }
    m_asking.clear();
    if (!m_run.Cancelled()) {
        StartNext();
    }
    update();
}

void ThumbnailStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Follow();
}

void ThumbnailStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // The failure takes the strip's place only while there is no picture at all; one picture is
    // enough to hide it.
    if (m_pictures.empty() && !m_failure.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::TextWordWrap,
                         QStringLiteral("No pictures: ") + m_failure);
        return;
    }
    if (m_wanted.empty()) {
        return;
    }
    // The plot's x of a time, in the strip's own coordinates.
    const int shift = mapFromGlobal(m_plot.mapToGlobal(QPoint(0, 0))).x();
    const double start = m_plot.ViewStartMs();
    const double end = m_plot.ViewEndMs();
    const double step = m_wanted.size() > 1 ? m_wanted[1] - m_wanted[0] : end - start;
    // The pixels one step takes in the plot. At least 8, so that the place below keeps a width of
    // 4 after its margins.
    const double slot = std::max(8.0, m_plot.XAt(start + step) - m_plot.XAt(start));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    std::optional<std::int32_t> shown; // zoomed in past the keyframes, each shows once
    for (const std::int32_t t : m_wanted) {
        const double middle = shift + m_plot.XAt(t);
        const QRectF place(middle - slot / 2 + 2, 2, slot - 4, kPictureHeight);
        const auto asked = m_asked.find(t);
        // Two lookups: from the time wanted to the time of its picture, then to the picture.
        const auto picture =
            asked == m_asked.end() ? m_pictures.end() : m_pictures.find(asked->second);
        if (picture == m_pictures.end()) {
            if (asked == m_asked.end()) {
                painter.fillRect(place, palette().alternateBase()); // on its way
            }
            continue;
        }
        // Neighbouring times may lead to the same picture; it is drawn at the first of them and
        // the rest stay empty.
        if (shown == picture->first) {
            continue;
        }
        shown = picture->first;
        const QImage& image = picture->second.image;
        // In a narrow slot the width is the limit, and the picture gets lower than kPictureHeight
        // instead of being cut.
        const QSizeF size = image.deviceIndependentSize().scaled(place.size(), Qt::KeepAspectRatio);
        const QRectF target(place.center().x() - size.width() / 2, place.top(), size.width(),
                            size.height());
        painter.drawImage(target, image);
        painter.setPen(palette().color(QPalette::WindowText));
        // The clock shows the picture's own time, which may differ from the middle it stands
        // under.
        painter.drawText(QRectF(place.left(), kPictureHeight + 2, place.width(), 16),
                         Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromStdString(realmedia::FormatClock(picture->second.ms)));
    }
}

} // namespace ui
