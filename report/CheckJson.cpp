// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CheckJson.h"

#include <QJsonArray>
#include <QString>

namespace report {

namespace {

// Turns a finished check report into the "check" JSON object. CheckJson walks the report once,
// keeps findings and gaps in the report's order, and holds no state between calls. Its strings go
// through Text, which reads UTF-8 by explicit length, so a view needs no terminating NUL.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QJsonObject CheckJson(const integrity::CheckReport& report) {
    QJsonArray findings;
    for (const integrity::Finding& finding : report.findings) {
        QJsonObject item;
        item["code"] = Text(integrity::CodeName(finding.code));
        item["severity"] = Text(integrity::SeverityName(finding.severity));
        // Offsets fit a double exactly: files are far below 2^53 bytes.
        item["offset"] = finding.offset ? QJsonValue(static_cast<double>(*finding.offset))
                                        : QJsonValue(QJsonValue::Null);
        item["message"] = Text(finding.message);
        findings.append(item);
    }
    QJsonObject check;
    check["verdict"] = Text(integrity::VerdictName(report.verdict));
    check["findings"] = findings;
    // QJsonValue has no unsigned 64-bit form, so the counts are cast to qint64 to pick its integer
    // one.
    check["packets_found"] = static_cast<qint64>(report.packetsFound);
    check["packets_declared"] = static_cast<qint64>(report.packetsDeclared);
    check["playable_ms"] = static_cast<qint64>(report.playableMs);
    check["plays_to_end"] = report.playsToEnd;
    QJsonArray gaps;
    for (const integrity::Gap& gap : report.gaps) {
        QJsonObject item;
        item["from_ms"] = static_cast<qint64>(gap.fromMs);
        item["to_ms"] = static_cast<qint64>(gap.toMs);
        item["offset"] = static_cast<double>(gap.offset);
        gaps.append(item);
    }
    check["gaps"] = gaps;
    // Taken from the report and not from the array's size, so the total stands even if the report
    // lists fewer gaps than it counts.
    check["gap_count"] = static_cast<qint64>(report.gapCount);
    check["gap_ms"] = static_cast<qint64>(report.gapMs);
    return check;
}

} // namespace report
