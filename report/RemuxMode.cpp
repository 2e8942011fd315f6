// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/StopRequest.h"
#include "codepage/CodePage.h"
#include "realmedia/NumberText.h"
#include "report/Modes.h"
#include "report/Output.h"
#include "report/RemuxCommand.h"
#include "report/StaleTemporaries.h"

#include <QJsonArray>
#include <QString>

#include <cstdio>

namespace report {

namespace {

// Carries one file into its Matroska copy and renders what came of it. RunRemuxMode leaves the
// report in the file's result; RemuxText and RemuxJson turn such a report into lines or a JSON
// object without changing it. Both read the same figures, in which the lists of dropped frames and
// left out streams may be shorter than their totals, so both forms give the listed items and also
// account for the rest.
QJsonValue Integer(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// The length is passed along, so a zero byte does not end the text; bytes that are not valid UTF-8
// become replacement characters.
QString Utf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Rounds to two decimals, so 0.016 gives "0.02"; snprintf keeps the text within the buffer.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

} // namespace

QCommandLineOption RemuxOption() {
    return QCommandLineOption(
        "remux",
        "Carry each file into a Matroska copy DIR/NAME.mkv (its path below a FOLDER argument): "
        "every whole frame of every audio and video stream, with cues, tags and a CRC-32 in "
        "every cluster; a frame that is not whole is left out and listed. The original is never "
        "changed. Goes with --substream, --format text|json, --jobs and --codepage.",
        "DIR");
}

// The last argument is the default value, so the parser answers "all" when the option is not
// given.
QCommandLineOption SubstreamOption() {
    return QCommandLineOption(
        "substream",
        "With --remux: all (default) carries every substream of a multi-rate stream as a track "
        "of its own; best only the one of the highest rate.",
        "WHICH", "all");
}

void RunRemuxMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                  FileResult& result) {
    const std::string& dir = options.remuxDir;
    const std::string name = remux::MatroskaName(file.copyName);
    // A slash is added only where one is needed: "out" becomes "out/", "out/" stays, and an empty
    // dir stays empty, as "/" would mean the root folder.
    NoteStaleTemporaries((dir.empty() || dir.back() == '/' ? dir : dir + "/") + FolderOf(name),
                         true, result.notices);
    remux::RemuxSettings settings;
    settings.bestSubstream = options.bestSubstream;
    const int codePage = options.codePage;
    // The code page is captured by value, so the function kept in settings does not refer back to
    // options.
    settings.textToUtf8 = [codePage](std::string_view bytes) {
        return codepage::DecodeText(bytes, codePage).toStdString();
    };
    // The address is handed over, not the flag's present value, so that a stop requested later can
    // still be seen.
    settings.stop = &analysis::StopFlag();
    result.remux = remux::RemuxFile(input, dir, name, settings);
}

std::string RemuxText(const std::string& path, const remux::RemuxReport& report, bool terminal) {
    const remux::RemuxFigures& f = report.figures;
    std::string text =
        OutputLine(path + ": remuxed -> " + report.written + ": " + std::to_string(f.tracks) +
                       (f.tracks == 1 ? " track, " : " tracks, ") + std::to_string(f.frames) +
                       " frames, " + std::to_string(f.dropped) + " dropped, " +
                       std::to_string(f.bytes) + " bytes, " + Seconds(report.seconds) + " s",
                   terminal);
    for (const remux::Dropped& d : f.listed) {
        std::string line = "  dropped: stream " + std::to_string(d.stream);
        // The text counts substreams from 1: index 0 is shown as "substream 1". A frame without a
        // substream gets no such word.
        if (d.substream) {
            line += " substream " + std::to_string(*d.substream + 1);
        }
        line += " at " + std::to_string(d.timeMs) + " ms, packet at " + std::to_string(d.offset) +
                ": not whole";
        text += OutputLine(line, terminal);
    }
    // With 120 frames dropped and 100 of them listed, the line says "... and 20 more dropped". The
    // size is cast because the total is signed.
    if (f.dropped > static_cast<std::int64_t>(f.listed.size())) {
        text += OutputLine(
            "  ... and " + std::to_string(f.dropped - static_cast<std::int64_t>(f.listed.size())) +
                " more dropped",
            terminal);
    }
    for (const remux::LeftOut& left : f.leftOut) {
        text += OutputLine("  not a track: " + left.why, terminal);
    }
    // Both sides are unsigned here; the test keeps the subtraction from wrapping round.
    if (f.leftOutTotal > f.leftOut.size()) {
        text += OutputLine("  ... and " + std::to_string(f.leftOutTotal - f.leftOut.size()) +
                               " more not tracks",
                           terminal);
    }
    return text;
}

QJsonObject RemuxJson(const remux::RemuxReport& report) {
    const remux::RemuxFigures& f = report.figures;
    QJsonArray dropped;
    for (const remux::Dropped& d : f.listed) {
        // The substream keeps its index from 0, one less than RemuxText shows, and is null where
        // there is none.
        dropped.append(QJsonObject{
            {"stream", Integer(d.stream)},
            {"substream", d.substream ? Integer(static_cast<std::int64_t>(*d.substream))
                                      : QJsonValue(QJsonValue::Null)},
            {"time_ms", Integer(d.timeMs)},
            {"offset", Integer(static_cast<std::int64_t>(d.offset))},
        });
    }
    QJsonArray leftOut;
    for (const remux::LeftOut& left : f.leftOut) {
        leftOut.append(QJsonObject{{"stream", Integer(left.stream)}, {"why", Utf8(left.why)}});
    }
    // The two totals are given beside the arrays, so a reader can tell when an array does not list
    // everything.
    return QJsonObject{
        {"out", Utf8(report.written)},
        {"tracks", Integer(static_cast<std::int64_t>(f.tracks))},
        {"frames", Integer(f.frames)},
        {"dropped", dropped},
        {"dropped_total", Integer(f.dropped)},
        {"left_out", leftOut},
        {"left_out_total", Integer(static_cast<std::int64_t>(f.leftOutTotal))},
        {"bytes", Integer(static_cast<std::int64_t>(f.bytes))},
        {"seconds", report.seconds},
    };
}

} // namespace report
