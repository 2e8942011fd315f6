// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Writers.h"

#include "app/report/CheckJson.h"
#include "app/report/Output.h"
#include "app/report/RepairCommand.h"
#include "codepage/CodePage.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/NumberText.h"
#include "realmedia/StreamDecoders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace report {

namespace {

// The 64-bit parameter takes unsigned 32-bit fields without turning them negative: 4294967295
// stays 4294967295. The cast picks the integer constructor of QJsonValue, as std::int64_t can be a
// different type from qint64 and the call would then be ambiguous.
QJsonValue Integer(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// A missing value becomes null, so the key stays in the object and a script can tell "not known"
// from 0.
template <typename T>
QJsonValue IntegerOrNull(const std::optional<T>& value) {
    return value ? Integer(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue NumberOrNull(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A percentage of the range text, whose single-precision value stands for a number of two
// decimals: that number, as the text shows it.
double TwoDecimals(float percent) {
    // 33.33 in single precision widens to about 33.3300018, and JSON would show those digits;
    // rounding the widened value gives 33.33 again.
    return realmedia::RoundHalfEven(static_cast<double>(percent), 2);
}

// Turns the header chunks into JSON. Texts in them are raw bytes, so the code page is kept for
// Text to decode each one; numbers go through Integer. Header calls Stream for each slot it lists.
class JsonBuilder {
public:
    explicit JsonBuilder(int codePage) : m_codePage(codePage) {}

    QJsonObject Header(const realmedia::HeaderChunks& chunks) const {
        const realmedia::PropHeader& prop = chunks.prop;
        QJsonObject header{
            {"title", Text(chunks.cont.title)},
            {"author", Text(chunks.cont.author)},
            {"copyright", Text(chunks.cont.copyright)},
            {"comment", Text(chunks.cont.comment)},
            {"max_bitrate", Integer(prop.maxBitRate)},
            {"avg_bitrate", Integer(prop.avgBitRate)},
            {"max_packet_size", Integer(prop.maxPacketSize)},
            {"avg_packet_size", Integer(prop.avgPacketSize)},
            {"packets", Integer(prop.numPackets)},
            {"duration_ms", Integer(prop.duration)},
            {"preroll_ms", Integer(prop.preroll)},
            {"index_offset", Integer(prop.indexOffset)},
            {"data_offset", Integer(prop.dataOffset)},
            {"stream_count", Integer(prop.numStreams)},
            {"flags", Integer(prop.flags)},
        };
        QJsonArray streams;
        // Stream numbers start at 1 and slots at 0, and at most three slots are read. A header
        // that declares 5 streams thus gives stream_count 5 but three entries; one that declares
        // none gives an empty array.
        for (int k = 1; k <= 3 && k <= prop.numStreams; ++k) {
            streams.append(Stream(chunks.slots[static_cast<std::size_t>(k - 1)]));
        }
        header["streams"] = streams;
        return header;
    }

private:
    // Cut at the first NUL: writers pad the fixed-length texts with them.
    QJsonValue Text(const std::string& bytes) const {
        // Without a NUL, find returns npos and substr keeps the whole text; "Title" followed by
        // two NULs gives "Title".
        return codepage::DecodeText(std::string_view(bytes).substr(0, bytes.find('\0')),
                                    m_codePage);
    }

    // Writes the fields common to all streams, then adds one member chosen by the MIME type:
    // video, audio or properties. Any other type keeps the common fields only.
    QJsonObject Stream(const realmedia::MdprHeader& slot) const {
        QJsonObject stream{
            {"number", Integer(slot.streamNumber)},
            {"mime", Text(slot.mimeType)},
            {"name", Text(slot.streamName)},
            {"max_bitrate", Integer(slot.maxBitRate)},
            {"avg_bitrate", Integer(slot.avgBitRate)},
            {"max_packet_size", Integer(slot.maxPacketSize)},
            {"avg_packet_size", Integer(slot.avgPacketSize)},
            {"start_ms", Integer(slot.startTime)},
            {"preroll_ms", Integer(slot.preroll)},
            {"duration_ms", Integer(slot.duration)},
        };
        // The header report was made, so the decoders do not fail here.
        const std::string type = realmedia::UpperAscii(slot.mimeType);
        // The type was put in upper case above, so the letter case used in the file does not
        // decide whether a stream gets its details.
        if (type == realmedia::kVideoMimeType) {
            const realmedia::VideoInfo video = realmedia::DecodeVideo(slot.typeSpecificData);
            stream["video"] = QJsonObject{{"width", Integer(video.width)},
                                          {"height", Integer(video.height)},
                                          {"fps", video.frameRate}};
        } else if (type == realmedia::kAudioMimeType) {
            const realmedia::AudioInfo audio = realmedia::DecodeAudio(slot.typeSpecificData);
            stream["audio"] = QJsonObject{{"codec", Text(audio.codec)},
                                          {"flavour", Integer(audio.flavour)},
                                          {"channels", Integer(audio.channels)},
                                          {"sample_rate", Integer(audio.frequency)}};
        } else if (type == realmedia::kFileInfoMimeType) {
            std::vector<realmedia::FileInfoProperty> properties;
            realmedia::DecodeFileInfo(slot.typeSpecificData, properties);
            QJsonObject object;
            for (const realmedia::FileInfoProperty& property : properties) {
                // get_if gives null when the value is not a number, and the value is then read as
                // a string. std::get throws for anything else, so a further kind of property value
                // needs its own branch here.
                const auto* number = std::get_if<std::uint32_t>(&property.value);
                // Keys of a JSON object are unique: when a property name occurs twice, the later
                // value replaces the earlier one.
                object[codepage::DecodeText(property.name, m_codePage)] =
                    number != nullptr ? Integer(*number)
                                      : Text(std::get<std::string>(property.value));
            }
            stream["properties"] = object;
        }
        return stream;
    }

    int m_codePage;
};

// Gives null for an analysis that was not scanned. WriteJson leaves the key out when there is no
// analysis at all, so a reader can tell the two cases apart.
QJsonValue Analysis(const AnalysisFigures& figures, int codePage) {
    const analysis::Analysis& done = figures.analysis;
    if (!done.scanned) {
        return QJsonValue::Null;
    }
    const QJsonValue ranges = figures.ranges ? QJsonValue(*figures.ranges) : QJsonValue::Null;
    // A long file has tens of thousands of windows: each object is a copy of one with the keys
    // in place, which costs a third of building it key by key.
    const QLatin1StringView endKey("end_ms");
    const QLatin1StringView bitrateKey("bitrate");
    const QLatin1StringView framesKey("frames");
    // The zeros only put the keys in place, and the loop overwrites all three. Assigning object =
    // blank shares the data until the first write, which makes the copy. A new key belongs both
    // here and in the loop, or each window would show its placeholder.
    const QJsonObject blank{{endKey, 0}, {bitrateKey, 0}, {framesKey, 0}};
    QJsonArray windows;
    for (const analysis::ListedWindow& window : done.windows) {
        QJsonObject object = blank;
        object[endKey] = Integer(window.endMs);
        object[bitrateKey] = Integer(window.bitrate);
        object[framesKey] = Integer(window.frames);
        windows.append(object);
    }
    // Without percentages both keys are still written: range_lines as an empty array and above as
    // null.
    QJsonArray rangeLines;
    QJsonValue above = QJsonValue::Null;
    if (figures.percent) {
        // The numbers the range text shows: the bounds as computed; the percentages have two
        // decimals and are kept in single precision, which holds them to the digit.
        for (const analysis::RangeLine& line : figures.percent->rangeLines) {
            rangeLines.append(QJsonObject{
                {"from", line.from}, {"to", line.to}, {"percent", TwoDecimals(line.percent)}});
        }
        // The last range is open upwards, so it has a lower bound and no "to".
        above = QJsonObject{{"from", figures.percent->aboveFrom},
                            {"percent", TwoDecimals(figures.percent->abovePercent)}};
    }
    // stream_mime and ranges are null when unset, as are the three bitrates, so a scanned analysis
    // has the same keys for every file.
    return QJsonObject{
        {"stream", Integer(figures.stream)},
        {"stream_mime", figures.streamMime
                            ? QJsonValue(codepage::DecodeText(*figures.streamMime, codePage))
                            : QJsonValue()},
        {"packets_read", Integer(figures.packetsRead)},
        {"packets_declared", Integer(figures.packetsDeclared)},
        {"window_s", Integer(done.windowSeconds)},
        {"ranges", ranges},
        {"windows", windows},
        {"min_bitrate", IntegerOrNull(done.minBitrate)},
        {"max_bitrate", IntegerOrNull(done.maxBitrate)},
        {"avg_bitrate", IntegerOrNull(done.avgBitrate)},
        {"range_lines", rangeLines},
        {"above", above},
    };
}

// Unlike the bitrates, which turn to null when unknown, the key frame intervals are left out
// altogether when there are none, so a reader must test for the key.
QJsonObject Measured(const std::vector<measure::StreamFigures>& streams) {
    QJsonArray array;
    for (const measure::StreamFigures& figures : streams) {
        QJsonObject stream{
            {"number", Integer(figures.number)},
            {"packets", Integer(figures.packets)},
            {"bytes", Integer(static_cast<std::int64_t>(figures.bytes))},
            {"payload_bytes", Integer(static_cast<std::int64_t>(figures.payloadBytes))},
            {"first_ms", Integer(figures.firstMs)},
            {"last_ms", Integer(figures.lastMs)},
            {"bitrate", NumberOrNull(figures.bitrate)},
            {"peak_bitrate", NumberOrNull(figures.peakBitrate)},
            {"keyframes", Integer(figures.keyframes)},
        };
        if (figures.keyframeIntervals) {
            stream["keyframe_interval_ms"] =
                QJsonObject{{"min", Integer(figures.keyframeIntervals->min)},
                            {"avg", figures.keyframeIntervals->avg},
                            {"max", Integer(figures.keyframeIntervals->max)}};
        }
        array.append(stream);
    }
    return QJsonObject{{"streams", array}};
}

} // namespace

// Makes one JSON line from whatever parts the result holds; a part that was not filled gives no
// key. Warnings go to err, beside the JSON, and the failed and damaged flags tell the caller the
// outcome without parsing the text. A file that failed midway still gives a full line with the
// parts read before the error.
FileOutput WriteJson(const FileResult& result, const Options& options) {
    FileOutput output;
    output.err = WarningLines(result, options);
    // The name as text for people and scripts; when it is no UTF-8, its bytes as well, so that
    // a script can open the file again.
    QJsonObject object{
        {"schema", "korvane-report/1"},
        {"file", QString::fromUtf8(result.path.data(), static_cast<qsizetype>(result.path.size()))},
    };
    // Decoding replaces invalid bytes with a substitute character, which cannot be undone. Base64
    // keeps them in plain ASCII: a name of the single byte FF becomes "/w==".
    if (!IsValidUtf8(result.path)) {
        object["file_bytes"] =
            QString::fromLatin1(QByteArray::fromStdString(result.path).toBase64());
    }
    if (result.size) {
        object["size"] = Integer(static_cast<std::int64_t>(*result.size));
    }
    if (result.header) {
        object["header"] = JsonBuilder(options.codePage).Header(*result.header);
    }
    if (result.analysis) {
        object["analysis"] = Analysis(*result.analysis, options.codePage);
    }
    if (result.measured) {
        object["measured"] = Measured(*result.measured);
    }
    if (result.check) {
        object["check"] = CheckJson(*result.check);
        output.damaged = result.check->verdict == integrity::Verdict::Damaged;
    }
    // This assignment replaces the flag set by a check, so after a repair the state it left
    // counts: a damaged file whose copy passes is not reported as damaged.
    if (result.repair) {
        object["repair"] = RepairJson(*result.repair);
        output.damaged = RepairLeftDamage(*result.repair);
    }
    // The error message goes into the object and not to err, so a script finds it in the line of
    // the file it belongs to. The parts added above stay.
    if (result.error) {
        object["error"] =
            QJsonObject{{"kind", QString::fromUtf8(realmedia::KindName(result.error->Kind()))},
                        {"message", QString::fromUtf8(result.error->what())}};
        output.failed = true;
    }
    // The compact form has no line breaks, and those inside strings are escaped, so the newline
    // added here is the only one and a reader can split the output by lines.
    output.out = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return output;
}

} // namespace report
