// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

// The check's findings as a table: severity, code, offset, time, message. The sort role holds
// numbers where the columns are numbers, so that a sort proxy orders them as numbers.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { SeverityColumn, CodeColumn, OffsetColumn, TimeColumn, MessageColumn, Columns };
    static constexpr int kSortRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // Each finding with the time it happened, when known.
    void SetFindings(std::vector<integrity::Finding> findings,
                     std::vector<std::optional<std::int32_t>> times);
    const integrity::Finding& FindingAt(int row) const {
        return m_findings.at(static_cast<std::size_t>(row));
    }
    std::optional<std::int32_t> TimeAt(int row) const {
        return m_times.at(static_cast<std::size_t>(row));
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<integrity::Finding> m_findings;
    std::vector<std::optional<std::int32_t>> m_times;
};

// "00:01:02.500"
QString ClockText(std::int64_t ms);

} // namespace ui
