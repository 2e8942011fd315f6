// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/CollectionModel.h"

#include "ui/fileview/FindingsModel.h"

#include <QBrush>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ui {

namespace {

// Turns one file's JSON record into a row, holds the rows as a table and filters them. RowOfRecord
// touches no model, so CollectionRead's worker threads can build rows, which then enter the model
// through Append. A value the record lacks stays an empty optional, which data() shows as a blank
// cell and sorts as -1. The filter reads the rows through RowAt for the damaged test and through
// the model's display text for the search, so what the user sees is what the search matches.
std::optional<double> NumberOf(const QJsonValue& value) {
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

// Who made the file: a metadata entry or a file-information property that names the program.
QString ProducerOf(const QJsonObject& header) {
    // Matches anywhere in a key and in any case, so "Encoder" and "GeneratedBy" both count. It is
    // built once; RowOfRecord runs on several worker threads, and C++ makes the initialisation of
    // a local static thread-safe.
    static const QRegularExpression kKey(
        QStringLiteral("produc|generat|encod|software|application|creat|tool"),
        QRegularExpression::CaseInsensitiveOption);
    // QJsonObject iterates in key order, so with several matching keys the alphabetically first
    // one that holds a non-empty string wins.
    const auto find = [](const QJsonObject& object) -> QString {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString() && !it.value().toString().isEmpty() &&
                kKey.match(it.key()).hasMatch()) {
                return it.value().toString();
            }
        }
        return {};
    };
    // File metadata takes precedence; stream properties are searched, in stream order, only while
    // nothing has been found. Absent members convert to empty objects and arrays, so they need no
    // checks.
    QString found = find(header.value(QLatin1String("metadata")).toObject());
    for (const QJsonValue& stream : header.value(QLatin1String("streams")).toArray()) {
        if (found.isEmpty()) {
            found = find(stream.toObject().value(QLatin1String("properties")).toObject());
        }
    }
    return found;
}

// Decimal kilobits without a unit, since the column titles name it: 225000 gives "225.0".
QString Kbit(double bitsPerSecond) {
    return QString::number(bitsPerSecond / 1000, 'f', 1);
}

// Binary units with one decimal, whole bytes below 1024: 1536 gives "1.5 KiB" and 1048576 gives
// "1.0 MiB".
QString SizeText(std::int64_t bytes) {
    if (bytes >= 1 << 20) {
        return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1) +
               QStringLiteral(" MiB");
    }
    if (bytes >= 1 << 10) {
        return QString::number(static_cast<double>(bytes) / (1 << 10), 'f', 1) +
               QStringLiteral(" KiB");
    }
    return QString::number(bytes) + QStringLiteral(" B");
}

} // namespace

CollectionRow RowOfRecord(const std::string& path, const QString& name, std::string record) {
    CollectionRow row;
    row.path = path;
    row.name = name;
    // Text that does not parse yields an empty object, so the row then keeps only its path, name
    // and record. The parse has to come before record is moved from below.
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray(record.data(), static_cast<qsizetype>(record.size())))
            .object();
    row.record = std::move(record);
    // toInteger() gives 0 for a missing value; the type test keeps "unknown" apart from a real
    // zero.
    if (object.value(QLatin1String("size")).isDouble()) {
        row.size = object.value(QLatin1String("size")).toInteger();
    }
    const QJsonObject header = object.value(QLatin1String("header")).toObject();
    if (header.value(QLatin1String("duration_ms")).isDouble()) {
        row.durationMs = header.value(QLatin1String("duration_ms")).toInteger();
    }
    // Remembers which stream supplied the video columns, so that the measurements below come from
    // the same one.
    std::optional<std::int64_t> videoNumber;
    for (const QJsonValue& value : header.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QJsonObject video = stream.value(QLatin1String("video")).toObject();
        // The first stream with a non-empty video object decides codec, frame size and announced
        // rate; later video streams are ignored.
        if (!video.isEmpty()) {
            videoNumber = stream.value(QLatin1String("number")).toInteger();
            row.codec = video.value(QLatin1String("codec")).toString();
            row.frameWidth = video.value(QLatin1String("width")).toInteger();
            row.frameSize = QStringLiteral("%1×%2")
                                .arg(*row.frameWidth)
                                .arg(video.value(QLatin1String("height")).toInteger());
            row.announced = stream.value(QLatin1String("avg_bitrate")).toInteger();
            break;
        }
    }
    // The file's overall rate stands in only when no stream had video, because the loop sets
    // announced whenever it finds one.
    if (!row.announced && header.value(QLatin1String("avg_bitrate")).isDouble()) {
        row.announced = header.value(QLatin1String("avg_bitrate")).toInteger();
    }
    // The video stream's measurement, else the first stream's.
    const QJsonArray measured = object.value(QLatin1String("measured"))
                                    .toObject()
                                    .value(QLatin1String("streams"))
                                    .toArray();
    for (const QJsonValue& value : measured) {
        const QJsonObject stream = value.toObject();
        // Streams are paired by number, not by position in the two arrays. If there is a video
        // stream but no measurement with its number, the measured columns stay empty rather than
        // showing another stream's figures.
        if (!videoNumber || stream.value(QLatin1String("number")).toInteger() == *videoNumber) {
            row.measured = NumberOf(stream.value(QLatin1String("bitrate")));
            row.peak = NumberOf(stream.value(QLatin1String("peak_bitrate")));
            row.gopMs = NumberOf(stream.value(QLatin1String("keyframe_interval_ms"))
                                     .toObject()
                                     .value(QLatin1String("avg")));
            break;
        }
    }
    row.producer = ProducerOf(header);
    const QJsonObject check = object.value(QLatin1String("check")).toObject();
    // Without a check, findings stays unset and its cell blank; a check that found nothing gives 0
    // and shows "0".
    if (!check.isEmpty()) {
        row.verdict = check.value(QLatin1String("verdict")).toString();
        row.findings = check.value(QLatin1String("findings")).toArray().size();
    }
    const QJsonObject error = object.value(QLatin1String("error")).toObject();
    if (!error.isEmpty()) {
        row.error = error.value(QLatin1String("message")).toString();
        // A verdict from the check outranks the error, whose message is still kept for the
        // tooltip.
        if (row.verdict.isEmpty()) {
            row.verdict = QStringLiteral("error");
        }
    }
    return row;
}

// An empty verdict counts as undamaged, as do "ok" and "warnings".
bool IsDamaged(const CollectionRow& row) {
    return row.verdict == QLatin1String("damaged") || row.verdict == QLatin1String("error");
}

void CollectionModel::Clear() {
    // A reset tells views and the proxy that every index they hold is void, so the rows may change
    // only between the two calls.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CollectionModel::Append(std::vector<CollectionRow> rows) {
    // An empty batch would announce a last row before the first, which beginInsertRows does not
    // allow.
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    // The range is inclusive and must be announced before the rows go in: 3 rows added to 5 are
    // rows 5 to 7. Inserting rather than resetting lets views keep their selection.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (CollectionRow& row : rows) {
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

int CollectionModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so any valid parent gets zero.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CollectionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant CollectionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const CollectionRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // Missing values become -1 and so sort below every real value, zero included. All numbers are
    // given as double, so a column never mixes types when compared.
    const auto number = [](const auto& value) -> QVariant {
        return value ? QVariant(static_cast<double>(*value)) : QVariant(-1.0);
    };
    // Sorting uses the raw numbers because the shown text would order wrongly: "10.0" comes before
    // "9.0" as text, and "2.0 MiB" before "3.0 KiB".
    if (role == kSortRole) {
        switch (index.column()) {
        case SizeColumn:
            return number(row.size);
        case DurationColumn:
            return number(row.durationMs);
        case FrameSizeColumn:
            // Frame sizes are ordered by width alone; frames of equal width and different height
            // compare as equal.
            return number(row.frameWidth);
        case AnnouncedColumn:
            return number(row.announced);
        case MeasuredColumn:
            return number(row.measured);
        case PeakColumn:
            return number(row.peak);
        case GopColumn:
            return number(row.gopMs);
        case FindingsColumn:
            return number(row.findings);
        default:
            // Text columns sort by what they show, so the role is rewritten and the call runs on
            // to the display switch below.
            role = Qt::DisplayRole;
            break;
        }
    }
    if (role == Qt::ToolTipRole) {
        return row.error.isEmpty() ? row.name : row.name + QStringLiteral(": ") + row.error;
    }
    if (role == Qt::ForegroundRole && index.column() == VerdictColumn) {
        if (IsDamaged(row)) {
            return QBrush(QColor(0xb7, 0x1c, 0x1c));
        }
        if (row.verdict == QLatin1String("warnings")) {
            return QBrush(QColor(0x9a, 0x5b, 0x00));
        }
        // Every remaining verdict is green, an empty one included.
        return QBrush(QColor(0x2e, 0x7d, 0x32));
    }
    if (role == Qt::TextAlignmentRole) {
        const bool text = index.column() == NameColumn || index.column() == CodecColumn ||
                          index.column() == VerdictColumn || index.column() == ProducerColumn;
        // Numbers are aligned right so that their digits line up; the four text columns are
        // aligned left.
        return text ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                    : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case NameColumn:
        return row.name;
    case SizeColumn:
        return row.size ? SizeText(*row.size) : QString();
    case DurationColumn:
        // The last four characters of the clock text are cut off; chopped() requires the text to
        // be at least that long.
        return row.durationMs ? ClockText(*row.durationMs).chopped(4) : QString();
    case CodecColumn:
        return row.codec;
    case FrameSizeColumn:
        return row.frameSize;
    case AnnouncedColumn:
        return row.announced ? Kbit(static_cast<double>(*row.announced)) : QString();
    case MeasuredColumn:
        return row.measured ? Kbit(*row.measured) : QString();
    case PeakColumn:
        return row.peak ? Kbit(*row.peak) : QString();
    case GopColumn:
        // Milliseconds shown as seconds: 2000 gives "2.00".
        return row.gopMs ? QString::number(*row.gopMs / 1000, 'f', 2) : QString();
    case VerdictColumn:
        return row.verdict;
    case FindingsColumn:
        return row.findings ? QString::number(*row.findings) : QString();
    case ProducerColumn:
        return row.producer;
    default:
        return {};
    }
}

QVariant CollectionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // The names are matched to the Column enum by position, so a column added or moved there needs
    // the same change here. A name too few would still compile and leave a null pointer at the
    // end.
    static const char* const kNames[Columns] = {"Name",
                                                "Size",
                                                "Duration",
                                                "Video codec",
                                                "Frame size",
                                                "Announced kbit/s",
                                                "Measured kbit/s",
                                                "Peak kbit/s",
                                                "GOP (s)",
                                                "Verdict",
                                                "Findings",
                                                "Producer"};
    return section >= 0 && section < Columns ? QString::fromUtf8(kNames[section]) : QVariant();
}

CollectionFilter::CollectionFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // The proxy compares the values of this role, which makes numeric columns sort as numbers.
    setSortRole(CollectionModel::kSortRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void CollectionFilter::SetText(const QString& text) {
    m_text = text;
    // Makes the proxy test every row again; without it the new text would not affect rows already
    // judged.
    invalidateFilter();
}

void CollectionFilter::SetDamagedOnly(bool damagedOnly) {
    m_damagedOnly = damagedOnly;
    invalidateFilter();
}

bool CollectionFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // The cast is unchecked, so the source must be a CollectionModel and not another proxy.
    const auto* model = static_cast<const CollectionModel*>(sourceModel());
    const CollectionRow& row = model->RowAt(sourceRow);
    // Both conditions must hold, and this one spares rejected rows the search through the columns.
    if (m_damagedOnly && !IsDamaged(row)) {
        return false;
    }
    if (m_text.isEmpty()) {
        return true;
    }
    for (int column = 0; column < CollectionModel::Columns; ++column) {
        // data() without a role asks for the display text, so the search sees "1.5 MiB" and not
        // the byte count. One matching column is enough.
        if (model->index(sourceRow, column)
                .data()
                .toString()
                .contains(m_text, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace ui
