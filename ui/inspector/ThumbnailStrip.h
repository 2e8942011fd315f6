// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/inspector/ReportRun.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTemporaryDir;

namespace ui {

class PlotView;

// A keyframe's picture, as korvane-report --thumbnails wrote it.
struct Thumbnail {
    std::int32_t ms = 0; // the keyframe's time
    std::uint64_t offset = 0;
    QString path; // the PNG, in the strip's temporary folder
    QImage image; // scaled to the strip's height
};

// A row of keyframe pictures under the plot that follows its zoom: for the stretch shown it asks
// korvane-report --thumbnails for a bounded number of times, evenly spaced on round steps so
// that a zoom or a pan meets pictures it already has. The pictures are cached by time in a
// temporary folder of the strip's own; one child runs at a time, and the windows' thread never
// waits for it.
class ThumbnailStrip : public QWidget {
    Q_OBJECT

public:
    explicit ThumbnailStrip(PlotView& plot, QWidget* parent = nullptr);
    ~ThumbnailStrip() override;

    // The file (bytes) whose pictures to show, forgetting those of the one before; empty: none.
    void SetFile(const std::string& path);
    // The picture whose keyframe is nearest ms among those at hand, if any.
    const Thumbnail* Nearest(double ms) const;
    // Asks for the picture of the keyframe nearest ms too, once the strip's are there.
    void Want(double ms);
    // The times the strip asks for in the stretch shown, and whether a child is at work.
    const std::vector<std::int32_t>& Wanted() const { return m_wanted; }
    bool Busy() const { return m_run.Running(); }
    // Why the last run gave no pictures, else "".
    const QString& Failure() const { return m_failure; }

    QSize sizeHint() const override { return {900, kHeight}; }
    QSize minimumSizeHint() const override { return {100, kHeight}; }

    static constexpr int kHeight = 84;
    static constexpr int kPictureHeight = 64;

Q_SIGNALS:
    // New pictures came.
    void PicturesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Follow();
    void StartNext();
    void Read(const QByteArray& line);
    void RunEnded(bool whole, int exitCode);

    PlotView& m_plot;
    std::string m_path;
    std::unique_ptr<QTemporaryDir> m_dir;
    ReportRun m_run;
    int m_runs = 0;
    std::vector<std::int32_t> m_wanted;           // the strip's times for the stretch shown
    std::optional<std::int32_t> m_extra;          // a time asked for by Want
    std::vector<std::int32_t> m_asking;           // the times of the run under way
    std::map<std::int32_t, std::int32_t> m_asked; // a time asked for -> its keyframe's time
    std::map<std::int32_t, Thumbnail> m_pictures; // by keyframe time
    QString m_failure;
};

} // namespace ui
