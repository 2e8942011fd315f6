// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/DecodeJson.h"

#include "decode/DecodeCheck.h"
#include "integrity/Findings.h"
#include "report/Output.h"

#include <QJsonArray>
#include <QString>

namespace report {

// Presents one decoding result in two forms, JSON and indented text. DecodeJson and DecodeText
// each walk the streams first and the playable stretches second, in the order of the result, and
// share no state. Both treat a stream that is not video as audio, and only audio carries a sample
// count and an MD5 sum.
QJsonObject DecodeJson(const decode::FileDecodeResult& result) {
    QJsonArray streams;
    for (const decode::StreamSummary& s : result.streams) {
        const bool audio = !s.video;
        // Each stream has the same keys; what does not apply is null instead of missing. An audio
        // stream without a decoder has null samples, while one that has a decoder but produced
        // nothing shows 0. The first error is tested for presence, so an error at 0 ms is written
        // as 0, not null.
        streams.append(QJsonObject{
            {"stream", s.stream},
            {"substream", s.substream ? QJsonValue(*s.substream) : QJsonValue(QJsonValue::Null)},
            {"type", s.video ? "video" : "audio"},
            {"codec", QString::fromStdString(s.codec)},
            {"decoder", s.hasDecoder},
            {"frames", static_cast<qint64>(s.frames)},
            {"decoded", static_cast<qint64>(s.decoded)},
            {"errors", static_cast<qint64>(s.errors)},
            {"concealed", static_cast<qint64>(s.concealed)},
            {"skipped", static_cast<qint64>(s.skipped)},
            {"first_error_ms",
             s.firstErrorMs ? QJsonValue(*s.firstErrorMs) : QJsonValue(QJsonValue::Null)},
            {"samples", audio && s.hasDecoder ? QJsonValue(static_cast<qint64>(s.samples))
                                              : QJsonValue(QJsonValue::Null)},
            {"md5", audio && !s.md5.empty() ? QJsonValue(QString::fromStdString(s.md5))
                                            : QJsonValue(QJsonValue::Null)},
        });
    }
    QJsonArray plays;
    for (const decode::PlayStretch& stretch : result.plays) {
        plays.append(QJsonObject{{"from_ms", static_cast<qint64>(stretch.fromMs)},
                                 {"to_ms", static_cast<qint64>(stretch.toMs)}});
    }
    return QJsonObject{{"streams", streams}, {"plays", plays}};
}

// Gives one line per stream and then a single "plays:" line, each passed through OutputLine
// separately.
std::string DecodeText(const decode::FileDecodeResult& result, bool terminal) {
    std::string text;
    for (const decode::StreamSummary& s : result.streams) {
        std::string line = "  decoded " + decode::StreamName(s) + ": ";
        // Without a decoder the counts would say nothing about the stream, so they are left out.
        if (!s.hasDecoder) {
            line += "no decoder";
        } else {
            line += integrity::Plural(static_cast<std::uint64_t>(s.frames), "frame", "frames") +
                    ", " + integrity::Num(static_cast<std::uint64_t>(s.decoded)) + " decoded, " +
                    integrity::Plural(static_cast<std::uint64_t>(s.errors), "error", "errors") +
                    ", " + integrity::Num(static_cast<std::uint64_t>(s.concealed)) +
                    " concealed, " + integrity::Num(static_cast<std::uint64_t>(s.skipped)) +
                    " skipped";
            if (!s.video) {
                line += ", " + integrity::Num(static_cast<std::uint64_t>(s.samples)) +
                        " samples, md5 " + s.md5;
            }
        }
        text += OutputLine(line, terminal);
    }
    std::string plays = "  plays:";
    // The line is written even when no stretch plays, so "nothing" is stated outright.
    if (result.plays.empty()) {
        plays += " nothing";
    }
    // Stretches follow on the same line, each as start-end after a space.
    for (const decode::PlayStretch& stretch : result.plays) {
        plays += " " + integrity::Clock(stretch.fromMs) + "-" + integrity::Clock(stretch.toMs);
    }
    text += OutputLine(plays, terminal);
    return text;
}

} // namespace report
