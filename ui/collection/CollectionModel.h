// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"
#include "report/FileResult.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The collection view's table: a row per file, filled in as the files are read.
namespace ui {

class Thumbnails;

// What the table shows of one file, taken from the typed record korvane-report's writers get.
struct CollectionRow {
    std::string path; // bytes
    QString name;     // below the folder, as the windows show names
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> durationMs;
    QString codec;
    std::optional<std::int32_t> frameWidth, frameHeight;
    bool video = false;                    // whether the file has a video stream
    std::optional<std::int64_t> announced; // bits per second
    std::optional<double> measured;
    std::optional<double> peak;
    std::optional<double> gopMs;               // the mean keyframe interval of the video stream
    std::optional<integrity::Verdict> verdict; // none when the file was not checked
    std::optional<std::int64_t> findings;
    QString producer;
    QString error;      // why the file cannot be read, else ""
    std::string record; // the JSON line, for the export
};

// The row of a file's result (with its check), named name in the table.
CollectionRow RowOfResult(const report::FileResult& result, const QString& name);

// The verdict column's text: ok, warnings, damaged; error when the file cannot be read.
QString VerdictText(const CollectionRow& row);

class CollectionModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        NameColumn,
        SizeColumn,
        DurationColumn,
        CodecColumn,
        FrameSizeColumn,
        AnnouncedColumn,
        MeasuredColumn,
        PeakColumn,
        GopColumn,
        VerdictColumn,
        FindingsColumn,
        ProducerColumn,
        PictureColumn, // a keyframe at about a tenth of the playing time; shown first
        Columns
    };
    static constexpr int kSortRole = Qt::UserRole + 1;
    // Each column's header, with its unit.
    static QString Header(int column);

    using QAbstractTableModel::QAbstractTableModel;

    // Where the picture column's pictures come from; none leaves it empty.
    void SetPictures(Thumbnails* pictures);

    void Clear();
    void Append(std::vector<CollectionRow> rows);
    // Puts row in place of the row of the same path; false when there is none.
    bool Replace(CollectionRow row);
    const CollectionRow& RowAt(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    const std::vector<CollectionRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant PictureData(const CollectionRow& row, int role) const;
    void PictureReady(const QByteArray& path);

    std::vector<CollectionRow> m_rows;
    Thumbnails* m_pictures = nullptr;
};

// Sorts by the numbers of the columns and keeps the rows that hold the filter text in any
// column and, with damaged only, those whose file is damaged or cannot be read.
class CollectionFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit CollectionFilter(QObject* parent = nullptr);
    void SetText(const QString& text);
    void SetDamagedOnly(bool damagedOnly);
    bool DamagedOnly() const { return m_damagedOnly; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // Names in natural order ("clip2" before "clip10"); ties broken by name.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString m_text;
    bool m_damagedOnly = false;
};

// Names in natural order: runs of digits by their numbers ("clip2" before "clip10"), letters
// without case, then by case; -1, 0 or 1.
int NaturalCompare(const QString& a, const QString& b);

// "37.4 KiB", "1.2 MiB", "3.05 GiB".
QString SizeText(std::int64_t bytes);

// Whether the row's file is damaged or cannot be read.
bool IsDamaged(const CollectionRow& row);

} // namespace ui
