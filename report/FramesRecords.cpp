// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/FramesRecords.h"

#include "realmedia/NameText.h"
#include "realmedia/NumberText.h"
#include "report/Output.h"
#include "report/Writers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace report {

namespace {

using realmedia::DecimalText;

// Writes what the frame walk found, as records and as summaries. RecordWriter is told of each
// ended frame or GOP, appends a record to a shared string, and hands that string to
// Options::streamRecords once it has reached this threshold of 65536 bytes; the caller flushes the
// rest after the walk. The file's own fields are prepared once in the constructor and put before
// each CSV or JSON record, while the text format prints them once as a title. AddFramesJson merges
// the figures into the measured streams, and PlaybackText tells them in words, with the buffer's
// answer.
constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

QJsonValue Integer(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

QJsonValue IntegerOrNull(const std::optional<std::int64_t>& value) {
    return value ? Integer(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject SpreadJson(const frames::Spread& spread) {
    return QJsonObject{{"min", spread.min}, {"avg", spread.avg}, {"max", spread.max}};
}

// The stream of a record: its number, and ":substream" for a substream of a multi-rate stream.
std::string StreamText(const frames::StreamFrames& stream) {
    std::string text = DecimalText(stream.stream);
    if (stream.substream) {
        text += ':' + DecimalText(*stream.substream);
    }
    return text;
}

// Rounded to a whole number, halves away from zero, so 1234.5 gives 1235. A missing bitrate gives
// an empty text, which suits a CSV field; the JSON and text formats test for it themselves and
// write null or a dash.
std::string Bitrate(const std::optional<double>& bitrate) {
    return bitrate ? DecimalText(static_cast<std::int64_t>(std::llround(*bitrate))) : "";
}

// Right-aligned in width characters; a wider one (a time of 2^31 or more as the file stores it,
// which reads as negative) after a blank, apart from the column before it.
std::string Column(const std::string& text, std::size_t width) {
    // With width 9, "123" gets six blanks before it; a text of nine characters or more gets one,
    // so the row shifts but neighbouring values stay apart.
    return std::string(text.size() >= width ? 1 : width - text.size(), ' ') + text;
}

// The first column: right-aligned in width characters.
std::string FirstColumn(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : Column(text, width);
}

} // namespace

// The heads are for CSV alone: JSON records name their members, and a text table prints its heads
// per file through Title. The order here has to match that of the fields in FrameEnded and
// GopEnded. The decoded columns depend on the decode option here but on SetDecoded in FrameEnded,
// so the two must go together.
std::string RecordsHeader(const Options& options) {
    if (options.format != Format::Csv) {
        return {};
    }
    if (options.mode == Mode::Frames && options.decode) {
        return "file,stream,frame,time_ms,bytes,type,key,packets,complete,decoded,md5\n";
    }
    return options.mode == Mode::Frames
               ? "file,stream,frame,time_ms,bytes,type,key,packets,complete\n"
               : "file,stream,gop,start_ms,frames,ms,bytes,bitrate\n";
}

RecordWriter::RecordWriter(const std::string& path, std::size_t order, const Options& options,
                           std::string& records)
    : m_options(options), m_records(records), m_order(order) {
    // Room for a full batch and the record that takes it past the threshold, so that appending
    // seldom has to reallocate while records are streamed.
    m_records.reserve(2 * kFlushBytes);
    switch (options.format) {
    case Format::Csv:
        m_file = CsvField(options.stdoutTerminal ? TerminalSafe(path) : path);
        break;
    case Format::Json: {
        // The name as the file's JSON line has it, and its bytes where it is no UTF-8.
        QJsonObject name{
            {"file", QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))}};
        // A name that is not valid UTF-8 loses bytes in the conversion to QString, so its exact
        // bytes go along in Base64.
        if (!IsValidUtf8(path)) {
            name["file_bytes"] = QString::fromLatin1(QByteArray::fromStdString(path).toBase64());
        }
        m_file = QJsonDocument(name).toJson(QJsonDocument::Compact).toStdString();
        m_file.pop_back(); // the closing brace: the record's members follow
        break;
    }
    case Format::Text:
        m_file = realmedia::ShownName(path);
        break;
    }
}

// Called after a whole record has been appended, so a batch ends at a record's end and does not
// cut a line in two.
void RecordWriter::Ended() {
    if (m_records.size() >= kFlushBytes) {
        Flush();
    }
}

// Without streamRecords the text stays in the result's records for whoever takes the result. Once
// a hand-over has returned false, later batches are dropped unsent, which keeps memory bounded
// while the walk runs to its end.
void RecordWriter::Flush() {
    if (!m_options.streamRecords || m_records.empty()) {
        return;
    }
    if (!m_failed) {
        try {
            m_failed = !m_options.streamRecords(m_order, m_records);
        } catch (...) {
            m_records.clear(); // handed over (held) before the error: not written again
            throw;
        }
    }
    m_records.clear(); // after a failed output, they have nowhere to go
}

namespace {

// One record's fields after the file's, gathered on the stack and appended to the records at
// once: a long file gives a record per frame, and one append a record is what keeps it fast.
class Line {
public:
    // Text that does not fit is cut at the buffer's end, and Char and Number drop what has no
    // room, so the stack buffer is not overrun. A new field must therefore leave the record within
    // the 256 bytes; the file's name, which can be longer, is appended outside Line.
    Line& Text(std::string_view text) {
        const std::size_t n = std::min(text.size(), m_buffer.size() - m_used);
        std::copy_n(text.data(), n, m_buffer.data() + m_used);
        m_used += n;
        return *this;
    }
    Line& Char(char c) {
        if (m_used < m_buffer.size()) {
            m_buffer[m_used++] = c;
        }
        return *this;
    }
    Line& Number(std::int64_t value) {
        const auto result =
            std::to_chars(m_buffer.data() + m_used, m_buffer.data() + m_buffer.size(), value);
        if (result.ec == std::errc()) {
            m_used = static_cast<std::size_t>(result.ptr - m_buffer.data());
        }
        return *this;
    }
    // ,"name":value
    Line& Member(std::string_view name, std::int64_t value) {
        return Text(",\"").Text(name).Text("\":").Number(value);
    }
    // JSON writes stream and substream as two members, CSV as one field: stream 1 with substream 2
    // is ,"stream":1,"substream":2 in the one and 1:2 in the other.
    Line& Stream(const frames::StreamFrames& stream, bool json) {
        if (json) {
            Member("stream", stream.stream);
            return stream.substream ? Member("substream", *stream.substream) : *this;
        }
        Number(stream.stream);
        return stream.substream ? Char(':').Number(*stream.substream) : *this;
    }
    void AppendTo(std::string& out) const { out.append(m_buffer.data(), m_used); }

private:
    std::array<char, 256> m_buffer{}; // a record's fields take well under 200 bytes
    std::size_t m_used = 0;
};

} // namespace

// Ignores frames unless the mode is Frames, as GopEnded ignores GOPs unless it is Gops: one
// observer is told of both.
void RecordWriter::FrameEnded(const frames::StreamFrames& stream, const frames::Frame& frame) {
    if (m_options.mode != Mode::Frames) {
        return;
    }
    const char type = frames::PictureLetter(frame.type);
    std::string& out = m_records;
    Line line;
    // --decode: the frame's outcome ("skipped" for a frame the decoding never saw) and sum.
    std::string decoded;
    std::string md5;
    if (m_decoded != nullptr) {
        // The key is the stream, the substream and the frame number, so the decoding and the walk
        // must number frames alike for the outcome to land on the right record.
        const decode::FrameOutcomes::Entry* entry =
            m_decoded->Find(stream.stream, stream.substream, frame.number);
        decoded = decode::OutcomeName(entry != nullptr ? entry->outcome : decode::Outcome::Skipped);
        if (entry != nullptr && entry->md5) {
            md5 = decode::FrameOutcomes::Hex(*entry->md5);
        }
    }
    const bool withDecoded = m_decoded != nullptr;
    switch (m_options.format) {
    case Format::Csv:
        line.Char(',').Stream(stream, false).Char(',').Number(frame.number).Char(',');
        line.Number(frame.timestampMs).Char(',').Number(frame.bytes).Char(',').Char(type);
        line.Text(frame.keyframe ? ",1," : ",0,").Number(frame.packets);
        line.Text(frame.complete ? ",1" : ",0");
        out += m_file;
        line.AppendTo(out);
        if (withDecoded) {
            out += "," + decoded + "," + md5;
        }
        out += '\n';
        break;
    case Format::Json:
        line.Stream(stream, true).Member("frame", frame.number);
        line.Member("time_ms", frame.timestampMs).Member("bytes", frame.bytes);
        line.Text(",\"type\":\"").Char(type);
        line.Text(frame.keyframe ? "\",\"key\":true" : "\",\"key\":false");
        line.Member("packets", frame.packets);
        line.Text(frame.complete ? ",\"complete\":true" : ",\"complete\":false");
        out += m_file;
        line.AppendTo(out);
        if (withDecoded) {
            out += ",\"decoded\":\"" + decoded +
                   "\",\"md5\":" + (md5.empty() ? std::string("null") : "\"" + md5 + "\"");
        }
        out += "}\n";
        break;
    case Format::Text:
        Title(out, withDecoded ? "stream    frame    time_ms    bytes  type  key  packets  complete"
                                 "  decoded    md5\n"
                               : "stream    frame    time_ms    bytes  type  key  packets  "
                                 "complete\n");
        // Each width is that of the column head with the blanks before it: the head "frame" and
        // its four blanks take nine characters, so frame 12 comes after seven blanks and ends
        // under the head's last letter.
        out += FirstColumn(StreamText(stream), 6) + Column(DecimalText(frame.number), 9) +
               Column(DecimalText(frame.timestampMs), 11) + Column(DecimalText(frame.bytes), 9) +
               "     " + type + (frame.keyframe ? "  yes" : "   no") +
               Column(DecimalText(frame.packets), 9) +
               (frame.complete ? "       yes" : "        no");
        if (withDecoded) {
            out += Column(decoded, 11) + "    " + (md5.empty() ? "-" : md5);
        }
        out += '\n';
        break;
    }
    Ended();
}

// The file's line and the table's column heads, once, before the file's first text row.
void RecordWriter::Title(std::string& out, const char* columns) {
    // Reached from the first record, so a file that gives no records gets no heads either.
    // m_titled outlasts a flush, so later batches do not repeat them.
    if (!m_titled) {
        out += OutputLine(m_file, m_options.stdoutTerminal);
        out += columns;
        m_titled = true;
    }
}

void RecordWriter::GopEnded(const frames::StreamFrames& stream, const frames::Gop& gop) {
    if (m_options.mode != Mode::Gops) {
        return;
    }
    std::string& out = m_records;
    const auto bytes = static_cast<std::int64_t>(gop.bytes);
    Line line;
    switch (m_options.format) {
    case Format::Csv:
        line.Char(',').Stream(stream, false).Char(',').Number(gop.number).Char(',');
        line.Number(gop.startMs).Char(',').Number(gop.frames).Char(',').Number(gop.ms);
        line.Char(',').Number(bytes).Char(',').Text(Bitrate(gop.bitrate)).Char('\n');
        out += m_file;
        line.AppendTo(out);
        break;
    case Format::Json:
        line.Stream(stream, true).Member("gop", gop.number).Member("start_ms", gop.startMs);
        line.Member("frames", gop.frames).Member("ms", gop.ms).Member("bytes", bytes);
        // The conditional makes a temporary std::string that lives until the end of the statement,
        // and Text copies from it at once, so the view it takes does not dangle.
        line.Text(",\"bitrate\":").Text(gop.bitrate ? Bitrate(gop.bitrate) : "null").Text("}\n");
        out += m_file;
        line.AppendTo(out);
        break;
    case Format::Text:
        Title(out, "stream    gop   start_ms   frames       ms      bytes    bitrate\n");
        out += FirstColumn(StreamText(stream), 6) + Column(DecimalText(gop.number), 7) +
               Column(DecimalText(gop.startMs), 11) + Column(DecimalText(gop.frames), 9) +
               Column(DecimalText(gop.ms), 9) + Column(DecimalText(bytes), 11) +
               Column(gop.bitrate ? Bitrate(gop.bitrate) : "-", 11) + '\n';
        break;
    }
    Ended();
}

QJsonObject FramesJson(const frames::StreamFrames& stream) {
    return QJsonObject{
        {"count", Integer(stream.count)},
        {"I", Integer(stream.i)},
        {"P", Integer(stream.p)},
        {"B", Integer(stream.b)},
        {"unknown", Integer(stream.unknown)},
        {"incomplete", Integer(stream.incomplete)},
        {"fps", stream.fps ? QJsonValue(*stream.fps) : QJsonValue(QJsonValue::Null)},
    };
}

QJsonObject GopsJson(const frames::StreamFrames& stream) {
    // A stream with no GOP keeps the same six members as one that has them, with a count of 0 and
    // nulls, so a reader can rely on the keys.
    if (!stream.gops) {
        return QJsonObject{{"count", 0},
                           {"frames", QJsonValue::Null},
                           {"ms", QJsonValue::Null},
                           {"bytes", QJsonValue::Null},
                           {"bitrate", QJsonValue::Null},
                           {"longest_start_ms", QJsonValue::Null}};
    }
    const frames::GopFigures& gops = *stream.gops;
    return QJsonObject{
        {"count", Integer(gops.count)},
        {"frames", SpreadJson(gops.frames)},
        {"ms", SpreadJson(gops.ms)},
        {"bytes", SpreadJson(gops.bytes)},
        {"bitrate",
         gops.bitrate ? QJsonValue(SpreadJson(*gops.bitrate)) : QJsonValue(QJsonValue::Null)},
        {"longest_start_ms", Integer(gops.longestStartMs)},
    };
}

QJsonObject BufferJson(const frames::BufferFigures& buffer) {
    QJsonObject links;
    // Keyed by the link's name: a QJsonObject sorts its keys, so the order of the list is not
    // kept, and two links of one name would leave one entry.
    for (const frames::LinkPreroll& link : buffer.links) {
        links[QString::fromLatin1(link.name.data(), static_cast<qsizetype>(link.name.size()))] =
            QJsonObject{{"link_bps", Integer(link.bps)},
                        {"preroll_needed_ms", IntegerOrNull(link.prerollNeededMs)}};
    }
    return QJsonObject{
        {"link_bps", Integer(buffer.linkBps)},
        {"preroll_ms", Integer(buffer.prerollMs)},
        {"preroll_needed_ms", IntegerOrNull(buffer.prerollNeededMs)},
        {"rate_needed_bps", IntegerOrNull(buffer.rateNeededBps)},
        {"stalls", IntegerOrNull(buffer.stalls)},
        {"stall_ms", IntegerOrNull(buffer.stallMs)},
        {"longest_stall_ms", IntegerOrNull(buffer.longestStallMs)},
        {"first_stall_ms", IntegerOrNull(buffer.firstStallMs)},
        {"links", links},
    };
}

// toObject and toArray give copies, so each changed value has to be put back in the one around it:
// the substream in its array, that in the stream, the stream in streams, and streams in measured.
// Without one of these steps the figures would be lost with no error. Streams that have no frame
// figures come back unchanged.
void AddFramesJson(QJsonObject& measured, const FramesFigures& figures) {
    QJsonArray streams = measured.value("streams").toArray();
    const frames::StreamsByNumber byNumber(figures.streams);
    for (qsizetype k = 0; k < streams.size(); ++k) {
        QJsonObject stream = streams[k].toObject();
        const auto number = static_cast<std::int16_t>(stream.value("number").toInteger());
        bool first = true;
        QJsonArray substreams = stream.value("substreams").toArray();
        for (const frames::StreamFrames* const found : byNumber.Of(number)) {
            const frames::StreamFrames& video = *found;
            // A multi-rate stream can have figures for several substreams; the first ones found
            // under its number also stand for the stream as a whole.
            if (first) {
                stream["frames"] = FramesJson(video);
                stream["gops"] = GopsJson(video);
                first = false;
            }
            if (!video.substream) {
                continue;
            }
            for (qsizetype j = 0; j < substreams.size(); ++j) {
                QJsonObject sub = substreams[j].toObject();
                if (sub.value("index").toInteger() == *video.substream) {
                    sub["frames"] = FramesJson(video);
                    sub["gops"] = GopsJson(video);
                    substreams[j] = sub;
                }
            }
        }
        if (!substreams.isEmpty()) {
            stream["substreams"] = substreams;
        }
        streams[k] = stream;
    }
    measured["streams"] = streams;
}

namespace {

// 56000 -> "56 kbit/s", 1500000 -> "1.5 Mbit/s", 800 -> "800 bit/s".
std::string RateText(double bps, std::string_view separator) {
    // The unit is chosen before rounding: 999960 is below 1e6, so it is shown as 1000 kbit/s.
    if (bps >= 1e6) {
        return realmedia::DoubleText(realmedia::RoundHalfEven(bps / 1e6, 1), separator) + " Mbit/s";
    }
    if (bps >= 1e3) {
        return realmedia::DoubleText(realmedia::RoundHalfEven(bps / 1e3, 1), separator) + " kbit/s";
    }
    return realmedia::DoubleText(std::round(bps), separator) + " bit/s";
}

// 4200 -> "4.2 s".
std::string SecondsText(double ms, std::string_view separator) {
    return realmedia::DoubleText(realmedia::RoundHalfEven(ms / 1000, 1), separator) + " s";
}

std::string Times(std::int64_t n) {
    return n == 1 ? "once" : DecimalText(n) + " times";
}

// The text for Other is a phrase because it stands in parentheses after the stream's number. There
// is no default, so a compiler that checks enum switches can point out a codec added later.
const char* CodecName(frames::VideoCodec codec) {
    switch (codec) {
    case frames::VideoCodec::RV10:
        return "RV10";
    case frames::VideoCodec::RV20:
        return "RV20";
    case frames::VideoCodec::RV30:
        return "RV30";
    case frames::VideoCodec::RV40:
        return "RV40";
    case frames::VideoCodec::Other:
        break;
    }
    return "a codec whose headers are not read";
}

// The buffer's answer in words.
std::string BufferText(const frames::BufferFigures& buffer, bool ownLink, bool ownPreroll,
                       std::string_view separator) {
    if (buffer.packets == 0) {
        return "no packets to play";
    }
    // A rate of 0 arises, for one, when BufferLinkBps finds no positive maximum bitrate in the
    // header. This return also guards the lines below, which read prerollNeededMs, stalls and,
    // when there are stalls, stallMs and firstStallMs without a test: the model must fill those
    // whenever it gives a needed preroll.
    if (buffer.linkBps == 0 || !buffer.prerollNeededMs) {
        return "the file announces no maximum bitrate: give --link to play it over a link";
    }
    const std::string rate = RateText(static_cast<double>(buffer.linkBps), separator);
    // With a link of 56000 bit/s, 4200 ms needed, 3000 ms of preroll, both settings from the file,
    // and two stalls of 1500 ms in all, the first at 10000 ms, this builds "plays without a stall
    // at 56 kbit/s after 4.2 s of preroll; at its own 56 kbit/s and its own 3 s it stalls 2 times
    // for 1.5 s, the first at 10 s".
    std::string text = "plays without a stall at " + rate + " after " +
                       SecondsText(static_cast<double>(*buffer.prerollNeededMs), separator) +
                       " of preroll; at ";
    text += ownLink ? "its own " + rate : rate;
    text += " and ";
    text += ownPreroll ? "its own " : "";
    text += SecondsText(static_cast<double>(buffer.prerollMs), separator);
    if (*buffer.stalls == 0) {
        text += " it plays without a stall";
    } else {
        text += " it stalls " + Times(*buffer.stalls) + " for " +
                SecondsText(static_cast<double>(*buffer.stallMs), separator) + ", the first at " +
                SecondsText(static_cast<double>(*buffer.firstStallMs), separator);
    }
    if (buffer.rateNeededBps) {
        text += "; after " + SecondsText(static_cast<double>(buffer.prerollMs), separator) +
                " it needs " + RateText(static_cast<double>(*buffer.rateNeededBps), separator);
    }
    return text;
}

} // namespace

// Needs result.frames to be set, as FinishFrames does: it is read without a test.
std::string PlaybackText(const FileResult& result, const Options& options) {
    const std::string& sep = options.decimalSeparator;
    std::string text = OutputLine(realmedia::ShownName(result.path), options.stdoutTerminal);
    const FramesFigures& figures = *result.frames;
    if (figures.streams.empty()) {
        text += "  no RealVideo stream\n";
    }
    for (const frames::StreamFrames& s : figures.streams) {
        text +=
            "  stream " + StreamText(s) + " (" + CodecName(s.codec) + "): " + DecimalText(s.count) +
            " frames: " + DecimalText(s.i) + " I, " + DecimalText(s.p) + " P, " + DecimalText(s.b) +
            " B, " + DecimalText(s.unknown) + " unknown; " + DecimalText(s.incomplete) +
            " incomplete; " +
            (s.fps ? realmedia::DoubleText(realmedia::RoundHalfEven(*s.fps, 2), sep) + " frames/s"
                   : std::string("no frame rate")) +
            "\n";
        if (!s.gops) {
            text += "    no GOP: no keyframe\n";
            continue;
        }
        const frames::GopFigures& g = *s.gops;
        // The smallest and largest are counts of frames, so the cast to a whole number loses
        // nothing, while the average keeps one decimal.
        text += "    " + DecimalText(g.count) + " GOPs of " +
                realmedia::DoubleText(realmedia::RoundHalfEven(g.frames.avg, 1), sep) +
                " frames (" + DecimalText(static_cast<std::int64_t>(g.frames.min)) + " to " +
                DecimalText(static_cast<std::int64_t>(g.frames.max)) + "), " +
                SecondsText(g.ms.avg, sep) + " (" + SecondsText(g.ms.min, sep) + " to " +
                SecondsText(g.ms.max, sep) + ")";
        if (g.bitrate) {
            text += ", " + RateText(g.bitrate->avg, sep) + " (" + RateText(g.bitrate->min, sep) +
                    " to " + RateText(g.bitrate->max, sep) + ")";
        }
        text += "; the longest begins at " + SecondsText(g.longestStartMs, sep) + "\n";
    }
    // An option left unset means that the value came from the file, which is what "its own" in the
    // text stands for.
    text +=
        "  buffer: " + BufferText(figures.buffer, !options.linkBps, !options.prerollMs, sep) + "\n";
    text += "  preroll needed:";
    bool first = true;
    for (const frames::LinkPreroll& link : figures.buffer.links) {
        text += first ? " " : ", ";
        first = false;
        text += std::string(link.name) + " " +
                (link.prerollNeededMs ? SecondsText(static_cast<double>(*link.prerollNeededMs), sep)
                                      : std::string("-"));
    }
    return text + "\n";
}

} // namespace report
