// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/CollectionModel.h"

#include "ui/collection/Thumbnails.h"
#include "ui/common/Records.h"
#include "ui/inspector/FindingsModel.h"

#include <QBrush>
#include <QColor>

namespace ui {

namespace {

// Turns the result of reading one file into a table row, and serves those rows to a view with
// sorting and filtering. RowOfResult flattens a result into a CollectionRow. CollectionModel holds
// the rows and formats them by column on request, taking the picture cells from a Thumbnails that
// signals when a picture is ready. CollectionFilter sits on top, reads the rows straight from the
// model and orders them by the sort role, then by name and path. Both lean on the same helpers:
// IsDamaged drives the verdict colour and the damaged-only filter, and NaturalCompare orders text.
QString Kbit(double bitsPerSecond) {
    return QString::number(bitsPerSecond / 1000, 'f', 1);
}

} // namespace

// Units are powers of 1024, and a size takes the largest unit it reaches: 1023 stays "1023 B",
// 1024 becomes "1.0 KiB", and 1572864 becomes "1.5 MiB".
QString SizeText(std::int64_t bytes) {
    if (bytes >= std::int64_t{1} << 30) {
        return QString::number(static_cast<double>(bytes) / (1 << 30), 'f', 2) +
               QStringLiteral(" GiB");
    }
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

// Walks both texts in step with an index each, since runs of digits may differ in length. Case and
// leading zeros are passed over on the way and only break a tie at the end, so 0 comes back for
// identical texts alone.
int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // A run of digits against a run of digits, by their numbers: without the leading
            // zeros, the longer is the larger, else the first digit that differs decides.
            const auto run = [](const QString& text, qsizetype& at) {
                // Dropping the zeros lets length stand for magnitude without converting to an
                // integer, so a run of digits of any length cannot overflow. A run of zeros alone
                // becomes empty and sorts below every other number.
                while (at < text.size() && text[at] == QLatin1Char('0')) {
                    ++at;
                }
                const qsizetype from = at;
                while (at < text.size() && text[at].isDigit()) {
                    ++at;
                }
                return QStringView(text).mid(from, at - from);
            };
            const QStringView x = run(a, i);
            const QStringView y = run(b, j);
            // "clip2" against "clip10" compares "2" with "10" here: one digit against two, so
            // clip2 comes first.
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            if (const int digits = x.compare(y); digits != 0) {
                return digits < 0 ? -1 : 1;
            }
            // Both indexes already stand behind their runs, so the single-character step below
            // must be skipped.
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y) {
            return x < y ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text is a prefix of the other so far, and the shorter goes first: "clip" before "clip2".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Texts that differ only in case or leading zeros get here. "a01" and "a1" have equal runs,
    // and the plain comparison puts "a01" first because '0' is below '1'.
    const int exact = a.compare(b);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

// Copies what the result holds and leaves the other optionals unset, which the table shows as
// empty cells. The record field is not filled here; CollectionRead::Worker adds it afterwards.
CollectionRow RowOfResult(const report::FileResult& result, const QString& name) {
    CollectionRow row;
    row.path = result.path;
    row.name = name;
    if (result.size) {
        row.size = static_cast<std::int64_t>(*result.size);
    }
    if (result.header) {
        // The file header's average rate is a first value for announced; a video stream found
        // below replaces it with its own.
        row.durationMs = result.header->prop.duration;
        row.announced = result.header->prop.avgBitRate;
    }
    // Remembers the first video stream, so that the measured figures below come from the same
    // stream as the codec and the frame size.
    std::optional<std::int16_t> videoNumber;
    for (const StreamFacts& stream : StreamsOf(result)) {
        if (stream.kind == MediaKind::Video) {
            videoNumber = stream.number;
            row.video = true;
            if (stream.media) {
                row.codec = stream.media->codec;
                row.frameWidth = stream.media->width;
                row.frameHeight = stream.media->height;
            }
            row.announced = stream.avgBitrate;
            break;
        }
    }
    // The video stream's measurement, else the first stream's.
    if (result.measured) {
        for (const measure::StreamFigures& stream : result.measured->streams) {
            // Without a video stream the first measured stream matches at once. With one, only its
            // own number matches, so if it was not measured the rates stay unset rather than
            // showing another stream's.
            if (!videoNumber || stream.number == *videoNumber) {
                row.measured = stream.bitrate;
                row.peak = stream.peakBitrate;
                if (stream.keyframeIntervals) {
                    row.gopMs = stream.keyframeIntervals->avg;
                }
                break;
            }
        }
    }
    row.producer = ProducerOf(result);
    if (result.check) {
        row.verdict = result.check->verdict;
        row.findings = static_cast<std::int64_t>(result.check->findings.size());
    }
    if (result.error) {
        row.error = QString::fromStdString(result.error->what());
    }
    return row;
}

// A verdict wins over an error text. A row with neither, a file read but not checked, gives an
// empty cell.
QString VerdictText(const CollectionRow& row) {
    if (row.verdict) {
        const std::string_view name = integrity::VerdictName(*row.verdict);
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    return row.error.isEmpty() ? QString() : QStringLiteral("error");
}

// The error counts only when there is no verdict, the same precedence as in VerdictText.
bool IsDamaged(const CollectionRow& row) {
    return row.verdict ? *row.verdict == integrity::Verdict::Damaged : !row.error.isEmpty();
}

QString CollectionModel::Header(int column) {
    // The names stand in the order of the Column enum, which indexes them; a column added or moved
    // there must be added or moved here too.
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
                                                "Producer",
                                                "Picture"};
    return column >= 0 && column < Columns ? QString::fromUtf8(kNames[column]) : QString();
}

// The reset makes views and the proxy drop their indexes, so none is left pointing at a removed
// row.
void CollectionModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Paths are compared byte by byte, and the first match is replaced where it stands, so row numbers
// stay the same. Without a match the model is unchanged and nothing is signalled.
bool CollectionModel::Replace(CollectionRow row) {
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        if (m_rows[k].path == row.path) {
            m_rows[k] = std::move(row);
            const int at = static_cast<int>(k);
            // Covers the whole row, since a new reading can change any column; a proxy listening
            // can then sort and filter the row again.
            Q_EMIT dataChanged(index(at, 0), index(at, Columns - 1));
            return true;
        }
    }
    return false;
}

void CollectionModel::Append(std::vector<CollectionRow> rows) {
    // An empty batch would announce a range whose last row lies before its first, which
    // beginInsertRows does not allow.
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    // The range is inclusive and must be announced before m_rows grows: with 3 rows held and 2
    // arriving it is 3 to 4.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (CollectionRow& row : rows) {
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

// A table has no children, so a valid parent, which is a cell, has no rows; the same goes for
// columnCount.
int CollectionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CollectionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

// The model does not take ownership. The previous source is still used here to disconnect it, so
// it must be alive when another one, or null, is set.
void CollectionModel::SetPictures(Thumbnails* pictures) {
    if (m_pictures != nullptr) {
        // Without this the former source would go on triggering repaints, and setting the same one
        // twice would connect it twice.
        m_pictures->disconnect(this);
    }
    m_pictures = pictures;
    if (pictures != nullptr) {
        connect(pictures, &Thumbnails::Ready, this, &CollectionModel::PictureReady);
    }
}

void CollectionModel::PictureReady(const QByteArray& path) {
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        // Compares length and bytes directly, which spares building a std::string for each row.
        // The scan goes on after a match, so rows that share a path are all refreshed.
        if (m_rows[k].path.size() == static_cast<std::size_t>(path.size()) &&
            m_rows[k].path.compare(0, std::string::npos, path.constData(),
                                   static_cast<std::size_t>(path.size())) == 0) {
            // Only the picture cell and its two roles are announced; the view then asks data()
            // again, which finds the finished picture through PictureData.
            const QModelIndex at = index(static_cast<int>(k), PictureColumn);
            Q_EMIT dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole});
        }
    }
}

// Answers decoration and tooltip only. Three states are told apart: no picture yet, a picture
// whose pixmap is null and whose reason is in why, and a usable one.
QVariant CollectionModel::PictureData(const CollectionRow& row, int role) const {
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole) {
        return {};
    }
    // Tested before the source is asked, so a file without video never requests a picture.
    if (!row.video) {
        return role == Qt::ToolTipRole ? QVariant(QStringLiteral("No video, so no picture"))
                                       : QVariant();
    }
    if (m_pictures == nullptr) {
        return {};
    }
    // Asked for by the view as it paints the cell: only the rows in view ask.
    const std::optional<Thumbnails::Picture> picture =
        m_pictures->Find(row.path, std::max<std::int64_t>(row.durationMs.value_or(0), 0) / 10);
    if (role == Qt::DecorationRole) {
        return picture && !picture->pixmap.isNull() ? QVariant(picture->pixmap) : QVariant();
    }
    if (!picture) {
        return QStringLiteral("The picture is being made …");
    }
    return picture->pixmap.isNull()
               ? QStringLiteral("No picture: ") + picture->why
               : QStringLiteral("The keyframe at %1").arg(ClockText(picture->ms));
}

// The picture column is handed over first, then each role is answered in turn; what remains is
// display text. An unset value displays as an empty string.
QVariant CollectionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const CollectionRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (index.column() == PictureColumn) {
        return PictureData(row, role);
    }
    // An unset value sorts as -1, below a real zero, so files without a figure gather at one end
    // of the column.
    const auto number = [](const auto& value) -> QVariant {
        return value ? QVariant(static_cast<double>(*value)) : QVariant(-1.0);
    };
    if (role == kSortRole) {
        switch (index.column()) {
        case SizeColumn:
            return number(row.size);
        case DurationColumn:
            return number(row.durationMs);
        // Frame sizes sort by width alone; equal widths fall through to the name order in
        // lessThan.
        case FrameSizeColumn:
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
            // The text columns sort by what they display: the role is changed and control runs on
            // to the display switch at the end.
            role = Qt::DisplayRole;
            break;
        }
    }
    if (role == Qt::ToolTipRole) {
        return row.error.isEmpty() ? row.name : row.name + QStringLiteral(": ") + row.error;
    }
    if (role == Qt::ForegroundRole && index.column() == VerdictColumn) {
        // Comes before the warnings test so that an unreadable file, which has no verdict, is red
        // as well.
        if (IsDamaged(row)) {
            return QBrush(QColor(0xb7, 0x1c, 0x1c));
        }
        if (row.verdict == integrity::Verdict::Warnings) {
            return QBrush(QColor(0x9a, 0x5b, 0x00));
        }
        return QBrush(QColor(0x2e, 0x7d, 0x32));
    }
    if (role == Qt::TextAlignmentRole) {
        const bool text = index.column() == NameColumn || index.column() == CodecColumn ||
                          index.column() == VerdictColumn || index.column() == ProducerColumn;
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
        return row.durationMs ? ClockText(*row.durationMs).chopped(4) : QString();
    case CodecColumn:
        return row.codec;
    case FrameSizeColumn:
        // The width decides whether anything is shown; a missing height appears as 0, as in
        // "320×0".
        return row.frameWidth
                   ? QStringLiteral("%1×%2").arg(*row.frameWidth).arg(row.frameHeight.value_or(0))
                   : QString();
    case AnnouncedColumn:
        return row.announced ? Kbit(static_cast<double>(*row.announced)) : QString();
    case MeasuredColumn:
        return row.measured ? Kbit(*row.measured) : QString();
    case PeakColumn:
        return row.peak ? Kbit(*row.peak) : QString();
    case GopColumn:
        // Stored in milliseconds, shown in seconds: 2500 gives "2.50".
        return row.gopMs ? QString::number(*row.gopMs / 1000, 'f', 2) : QString();
    case VerdictColumn:
        return VerdictText(row);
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
    return section >= 0 && section < Columns ? QVariant(Header(section)) : QVariant();
}

CollectionFilter::CollectionFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    // lessThan reads its values through this role, so the numeric columns compare as numbers and
    // not as formatted text.
    setSortRole(CollectionModel::kSortRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

// The indexes belong to the source model, which must be a CollectionModel because the cast is
// unchecked. The name column skips the value comparison and goes straight to the final tie-break.
bool CollectionFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* model = static_cast<const CollectionModel*>(sourceModel());
    const CollectionRow& a = model->RowAt(left.row());
    const CollectionRow& b = model->RowAt(right.row());
    if (left.column() != CollectionModel::NameColumn) {
        const QVariant x = left.data(sortRole());
        const QVariant y = right.data(sortRole());
        // Both values come from the same column, so the type of one settles it for both. The
        // picture column has no sort value; both sides convert to 0 and the names decide.
        if (x.typeId() == QMetaType::QString) {
            const int text = NaturalCompare(x.toString(), y.toString());
            if (text != 0) {
                return text < 0;
            }
        } else if (x.toDouble() != y.toDouble()) {
            return x.toDouble() < y.toDouble();
        }
    }
    // By name, then by the bytes of the path: the order never depends on the order of reading.
    const int names = NaturalCompare(a.name, b.name);
    return names != 0 ? names < 0 : a.path < b.path;
}

void CollectionFilter::SetText(const QString& text) {
    m_text = text;
    // Has the proxy run filterAcceptsRow again over the rows; without it the new text would not
    // show until something else refreshed the filter.
    invalidateFilter();
}

void CollectionFilter::SetDamagedOnly(bool damagedOnly) {
    m_damagedOnly = damagedOnly;
    invalidateFilter();
}

// The two conditions add up: with damaged only set, a sound file is dropped even if its text
// matches.
bool CollectionFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* model = static_cast<const CollectionModel*>(sourceModel());
    const CollectionRow& row = model->RowAt(sourceRow);
    if (m_damagedOnly && !IsDamaged(row)) {
        return false;
    }
    if (m_text.isEmpty()) {
        return true;
    }
    for (int column = 0; column < CollectionModel::Columns; ++column) {
        // Matches the text as displayed, so "MiB" or "warnings" can be searched for. The picture
        // column has no display text, so filtering requests no pictures. The error message is not
        // searched, only the word "error" in the verdict column.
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
