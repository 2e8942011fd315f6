// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CheckJson.h"
#include "report/RepairCommand.h"

#include <QJsonArray>
#include <QString>

namespace report {

namespace {

// Turns one repair report into a JSON object that has the same keys whatever the outcome, so a
// reader never has to test for a missing one. At the top level only reason, written, duration_ms
// and check_after can be null: the first has a value for CannotRepair, the next two for Repaired,
// and the last when the report holds a second check. The cast in Integer picks one QJsonValue
// constructor where std::int64_t is long, which would otherwise match several equally well.
QJsonValue Integer(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

QString OutcomeName(repair::Outcome outcome) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an outcome is added.
    switch (outcome) {
    case repair::Outcome::Repaired:
        return QStringLiteral("repaired");
    case repair::Outcome::CannotRepair:
        return QStringLiteral("cannot-repair");
    case repair::Outcome::NothingToRepair:
        break;
    }
    return QStringLiteral("nothing-to-repair");
}

} // namespace

QJsonObject RepairJson(const repair::RepairReport& report) {
    const bool written = report.outcome == repair::Outcome::Repaired;
    const repair::CopyFigures& f = report.figures;
    QJsonArray ranges;
    for (const repair::Span& span : f.rangesListed) {
        ranges.append(QJsonObject{{"from", Integer(static_cast<std::int64_t>(span.from))},
                                  {"to", Integer(static_cast<std::int64_t>(span.to))}});
    }
    QJsonArray left;
    for (const std::string& code : report.left) {
        left.append(QString::fromStdString(code));
    }
    QJsonArray changes;
    for (const realmedia::FieldChange& c : f.changes) {
        // An absent value becomes null, which keeps it apart from a real 0.
        const auto number = [](const std::optional<std::int64_t>& v) {
            return v ? Integer(*v) : QJsonValue(QJsonValue::Null);
        };
        changes.append(QJsonObject{
            {"chunk", QString::fromStdString(c.chunk)},
            {"stream", c.stream ? Integer(*c.stream) : QJsonValue(QJsonValue::Null)},
            {"field", QString::fromStdString(c.field)},
            {"offset", Integer(static_cast<std::int64_t>(c.offset))},
            {"before", number(c.before)},
            {"after", number(c.after)},
        });
    }
    // A declared count below the kept one must not give a negative figure: 1000 declared and 990
    // kept give 10 dropped, while 980 declared and 990 kept give -10, which the max below turns
    // into 0.
    const std::int64_t declared = report.before.packetsDeclared;
    // QJsonObject holds its keys sorted, so the order written here does not show in the output.
    return QJsonObject{
        {"outcome", OutcomeName(report.outcome)},
        {"reason", report.outcome == repair::Outcome::CannotRepair
                       ? QJsonValue(QString::fromUtf8(report.reason))
                       : QJsonValue(QJsonValue::Null)},
        {"written",
         written ? QJsonValue(QString::fromUtf8(report.written.data(),
                                                static_cast<qsizetype>(report.written.size())))
                 : QJsonValue(QJsonValue::Null)},
        {"packets_kept", Integer(f.packetsKept)},
        {"packets_dropped",
         Integer(written ? std::max<std::int64_t>(declared - f.packetsKept, 0) : 0)},
        {"ranges_dropped", ranges},
        {"bytes_dropped", Integer(static_cast<std::int64_t>(f.bytesDropped))},
        {"index_entries", Integer(f.indexEntries)},
        {"duration_ms", written ? QJsonValue(QJsonObject{{"before", Integer(f.durationBefore)},
                                                         {"after", Integer(f.durationAfter)}})
                                : QJsonValue(QJsonValue::Null)},
        {"changes", changes},
        {"left", left},
        {"check_after",
         report.after ? QJsonValue(CheckJson(*report.after)) : QJsonValue(QJsonValue::Null)},
    };
}

} // namespace report
