// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The collection view's table: a row per file, filled in as the files are read.
namespace ui {

// What the table shows of one file, taken from korvane-report's JSON record of it.
struct CollectionRow {
    std::string path; // bytes
    QString name;     // below the folder, as the windows show names
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> durationMs;
    QString codec;
    QString frameSize;
    std::optional<std::int64_t> frameWidth;
    std::optional<std::int64_t> announced; // bits per second
    std::optional<double> measured;
    std::optional<double> peak;
    std::optional<double> gopMs; // the mean keyframe interval of the video stream
    QString verdict;             // ok, warnings, damaged; error when the file cannot be read
    std::optional<std::int64_t> findings;
    QString producer;
    QString error;
    std::string record; // the JSON line
};

// The row of a record: record is one line of korvane-report --format json with a check member.
CollectionRow RowOfRecord(const std::string& path, const QString& name, std::string record);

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
        Columns
    };
    static constexpr int kSortRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    void Clear();
    void Append(std::vector<CollectionRow> rows);
    const CollectionRow& RowAt(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    const std::vector<CollectionRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<CollectionRow> m_rows;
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

private:
    QString m_text;
    bool m_damagedOnly = false;
};

// Whether the row's file is damaged or cannot be read.
bool IsDamaged(const CollectionRow& row);

} // namespace ui
