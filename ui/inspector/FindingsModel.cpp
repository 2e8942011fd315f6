// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/FindingsModel.h"

#include <QBrush>
#include <QColor>

namespace ui {

// Feeds a findings table from two parallel vectors, one of findings and one of optional times,
// replaced together inside a model reset. data() answers the display, tooltip, colour and sort
// roles from the same row of both. This function writes the time column: 3723045 ms is 3723 s and
// 45 ms, so 1 hour, 62 % 60 = 2 minutes and 3 seconds, giving "01:02:03.045".
QString ClockText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void FindingsModel::SetFindings(std::vector<integrity::Finding> findings,
                                std::vector<std::optional<std::int32_t>> times) {
    beginResetModel();
    m_findings = std::move(findings);
    m_times = std::move(times);
    // data() reads both vectors with one row number, so they must be equally long. Missing times
    // become unknown, and surplus ones are dropped.
    m_times.resize(m_findings.size());
    endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_findings.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const integrity::Finding& finding = m_findings[static_cast<std::size_t>(index.row())];
    const std::optional<std::int32_t>& time = m_times[static_cast<std::size_t>(index.row())];
    if (role == kSortRole) {
        switch (index.column()) {
        case SeverityColumn:
            return static_cast<int>(finding.severity);
        case OffsetColumn:
            return finding.offset ? QVariant(static_cast<qulonglong>(*finding.offset))
                                  : QVariant(-1);
        case TimeColumn:
            // An unknown time sorts as -1, ahead of times from 0 up.
            return time ? QVariant(*time) : QVariant(-1);
        default:
            break;
        }
        // Code and message have no number to sort by, so they fall through to their display text.
        role = Qt::DisplayRole;
    }
    if (role == Qt::ForegroundRole && index.column() == SeverityColumn) {
        switch (finding.severity) {
        case integrity::Severity::Error:
            return QBrush(QColor(0xb7, 0x1c, 0x1c));
        case integrity::Severity::Warning:
            return QBrush(QColor(0x9a, 0x5b, 0x00));
        case integrity::Severity::Info:
            break;
        }
        // An empty answer leaves Info rows in the view's normal text colour.
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
    case SeverityColumn:
        // The length is passed along because the name is not assumed to end in a null character.
        return QString::fromUtf8(
            integrity::SeverityName(finding.severity).data(),
            static_cast<qsizetype>(integrity::SeverityName(finding.severity).size()));
    case CodeColumn:
        return QString::fromStdString(std::string(integrity::CodeName(finding.code)));
    case OffsetColumn:
        return finding.offset ? QString::number(*finding.offset) : QString();
    case TimeColumn:
        return time ? ClockText(*time) : QString();
    case MessageColumn:
        return QString::fromUtf8(finding.message.data(),
                                 static_cast<qsizetype>(finding.message.size()));
    default:
        return {};
    }
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case SeverityColumn:
        return QStringLiteral("Severity");
    case CodeColumn:
        return QStringLiteral("Code");
    case OffsetColumn:
        return QStringLiteral("Offset");
    case TimeColumn:
        return QStringLiteral("Time");
    case MessageColumn:
        return QStringLiteral("Message");
    default:
        return {};
    }
}

} // namespace ui
