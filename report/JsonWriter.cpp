// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Writers.h"

#include "codepage/CodePage.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/NumberText.h"
#include "realmedia/StreamDecoders.h"
#include "realmedia/StreamLayouts.h"
#include "report/CheckJson.h"
#include "report/DecodeJson.h"
#include "report/FramesRecords.h"
#include "report/Output.h"
#include "report/RemuxCommand.h"
#include "report/RepairCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <string>
#include <string_view>

namespace report {

namespace {

// How much of a list that a file can make as long as it likes is listed (docs/json.md): the
// substreams and rules of a multi-rate stream and the lists of a logical stream, and the
// properties of a file information stream, and the MDPR chunks of the header.
constexpr std::size_t kListed = 64;
constexpr std::size_t kListedProperties = 1000;
constexpr std::size_t kListedStreams = 1000;

QJsonValue Integer(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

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
    return realmedia::RoundHalfEven(static_cast<double>(percent), 2);
}

class JsonBuilder {
public:
    explicit JsonBuilder(int codePage) : m_codePage(codePage) {}

    QJsonObject Header(const FileResult& result) const {
        if (result.rawAudio) {
            return RawAudioHeader(*result.rawAudio);
        }
        const realmedia::HeaderChunks& chunks = *result.header;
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
        if (!result.streams.empty()) {
            for (std::size_t i = 0; i < result.streams.size() && i < kListedStreams; ++i) {
                streams.append(Stream(result.streams[i]));
            }
            NotListed(result.streams.size(), kListedStreams, "streams", header);
        } else {
            // The chunk walk found none (sizes that do not hold): the slots the header read.
            for (int k = 1; k <= 3 && k <= prop.numStreams; ++k) {
                streams.append(Stream(chunks.slots[static_cast<std::size_t>(k - 1)]));
            }
        }
        header["streams"] = streams;
        if (result.trailer && result.trailer->metadata) {
            header["metadata"] = Metadata(*result.trailer->metadata);
            const std::uint64_t notHeld = result.trailer->metadata->entriesNotHeld;
            if (notHeld > 0) {
                header["metadata_not_listed"] =
                    Integer(realmedia::CheckedNarrow<std::int64_t>(notHeld, "metadata entries"));
            }
        }
        if (result.trailer && result.trailer->id3) {
            header["id3"] = Id3(*result.trailer->id3);
        }
        return header;
    }

private:
    // Cut at the first NUL: writers pad the fixed-length texts with them.
    QJsonValue Text(const std::string& bytes) const {
        return codepage::DecodeText(std::string_view(bytes).substr(0, bytes.find('\0')),
                                    m_codePage);
    }

    template <typename T>
    static QJsonArray Numbers(const std::vector<T>& values) {
        QJsonArray array;
        for (const T value : values) {
            array.append(Integer(value));
        }
        return array;
    }

    // A list the file can make as long as it likes: the first kListed numbers as name, and the
    // count of the others as name_not_listed when there are any.
    template <typename T>
    static void ListNumbers(const std::vector<T>& values, const char* name, QJsonObject& into) {
        QJsonArray array;
        for (std::size_t i = 0; i < values.size() && i < kListed; ++i) {
            array.append(Integer(values[i]));
        }
        into[QLatin1String(name)] = array;
        NotListed(values.size(), kListed, name, into);
    }

    static void NotListed(std::size_t count, std::size_t listed, const char* name,
                          QJsonObject& into) {
        if (count > listed) {
            into[QLatin1String(name) + QLatin1String("_not_listed")] =
                Integer(realmedia::CheckedNarrow<std::int64_t>(count - listed, "list length"));
        }
    }

    QJsonObject Video(std::string_view block) const {
        const realmedia::VideoInfo video = realmedia::DecodeVideo(block);
        return QJsonObject{{"width", Integer(video.width)},
                           {"height", Integer(video.height)},
                           {"fps", video.frameRate},
                           {"codec", Text(realmedia::VideoCodec(block))}};
    }

    QJsonObject Audio(std::string_view block) const { return Audio(realmedia::DecodeAudio(block)); }

    QJsonObject Audio(const realmedia::AudioInfo& audio) const {
        return QJsonObject{{"codec", Text(audio.codec)},
                           {"flavour", Integer(audio.flavour)},
                           {"channels", Integer(audio.channels)},
                           {"sample_rate", Integer(audio.frequency)}};
    }

    // "video" or "audio" from the block; a multi-rate block gives one per substream, and the
    // first substream's stands for the stream.
    void Media(std::string_view block, bool video, QJsonObject& stream) const {
        const char* key = video ? "video" : "audio";
        // Only the blocks listed are kept; the others are counted.
        const std::optional<realmedia::MultiRate> multi =
            realmedia::DecodeMultiRate(block, kListed);
        if (!multi) {
            stream[key] = video ? Video(block) : Audio(block);
            return;
        }
        QJsonArray substreams;
        for (std::size_t i = 0; i < multi->blocks.size(); ++i) {
            const std::string_view substream = multi->blocks[i];
            substreams.append(QJsonObject{{key, video ? Video(substream) : Audio(substream)}});
        }
        if (!substreams.isEmpty()) {
            stream[key] = substreams.first().toObject()[key];
        }
        stream["substreams"] = substreams;
        NotListed(multi->substreams, kListed, "substreams", stream);
        ListNumbers(multi->ruleSubstreams, "rules", stream);
    }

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
        // Multi-rate types are read as their single-rate ones.
        const std::string type = realmedia::MediaMimeType(slot.mimeType);
        try {
            if (type == realmedia::kVideoMimeType) {
                Media(slot.typeSpecificData, true, stream);
            } else if (type == realmedia::kAudioMimeType) {
                Media(slot.typeSpecificData, false, stream);
            } else if (realmedia::IsLogicalMimeType(type)) {
                const realmedia::LogicalStream logical =
                    realmedia::DecodeLogicalStream(slot.typeSpecificData);
                QJsonObject lists;
                ListNumbers(logical.streams, "streams", lists);
                ListNumbers(logical.dataOffsets, "data_offsets", lists);
                ListNumbers(logical.ruleStreams, "rules", lists);
                stream["logical"] = lists;
                if (type == realmedia::kFileInfoMimeType) {
                    Properties(slot.typeSpecificData, stream);
                }
            }
        } catch (const realmedia::Error&) {
            // A block the decoders refuse (only possible past the three streams the header
            // report shows): the stream is listed without its details.
        }
        return stream;
    }

    void Properties(std::string_view block, QJsonObject& stream) const {
        std::vector<realmedia::FileInfoProperty> properties;
        realmedia::DecodeFileInfo(block, properties);
        QJsonObject object;
        for (std::size_t i = 0; i < properties.size() && i < kListedProperties; ++i) {
            const realmedia::FileInfoProperty& property = properties[i];
            const auto* number = std::get_if<std::uint32_t>(&property.value);
            object[codepage::DecodeText(property.name, m_codePage)] =
                number != nullptr ? Integer(*number) : Text(std::get<std::string>(property.value));
        }
        stream["properties"] = object;
        NotListed(properties.size(), kListedProperties, "properties", stream);
    }

    QJsonObject Metadata(const realmedia::MetadataSection& section) const {
        QJsonObject object;
        for (const realmedia::MetadataEntry& entry : section.entries) {
            QJsonValue value;
            switch (entry.kind) {
            case realmedia::MetadataEntry::Kind::Text:
                value = Text(entry.text);
                break;
            case realmedia::MetadataEntry::Kind::Integer:
                value = Integer(entry.number);
                break;
            case realmedia::MetadataEntry::Kind::Flag:
                value = entry.flag;
                break;
            }
            object[Text(entry.key).toString()] = value;
        }
        return object;
    }

    QJsonObject Id3(const realmedia::Id3v1Tag& tag) const {
        return QJsonObject{{"title", Text(tag.title)},         {"artist", Text(tag.artist)},
                           {"album", Text(tag.album)},         {"year", Text(tag.year)},
                           {"comment", Text(tag.comment)},     {"genre", Integer(tag.genre)},
                           {"track", IntegerOrNull(tag.track)}};
    }

    // A raw RealAudio file: its texts as an RMF file's, and its one stream.
    QJsonObject RawAudioHeader(const realmedia::RawAudioHeader& raw) const {
        const QJsonObject audio =
            Audio(realmedia::AudioInfo{raw.codec, raw.flavour, raw.channels, raw.sampleRate});
        return QJsonObject{
            {"raw_audio_version", Integer(raw.version)},
            {"title", Text(raw.title)},
            {"author", Text(raw.author)},
            {"copyright", Text(raw.copyright)},
            {"comment", Text(raw.comment)},
            {"data_offset", Integer(static_cast<std::int64_t>(raw.dataStart))},
            {"streams", QJsonArray{QJsonObject{
                            {"number", 0}, {"mime", "audio/x-pn-realaudio"}, {"audio", audio}}}},
        };
    }

    int m_codePage;
};

// Where and why the analysis's walk stopped short of the file's packets; null when it did not.
QJsonValue Stopped(const std::optional<analysis::ScanStop>& stop) {
    if (!stop) {
        return QJsonValue::Null;
    }
    const std::string_view reason = analysis::ReasonName(stop->reason);
    return QJsonObject{
        {"reason", QString::fromLatin1(reason.data(), static_cast<qsizetype>(reason.size()))},
        {"offset", Integer(static_cast<std::int64_t>(stop->offset))},
        {"packets_after", Integer(stop->packetsAfter)}};
}

// The analysis without its windows (AppendWindows writes them); null when it has none.
QJsonValue Analysis(const AnalysisFigures& figures, int codePage) {
    const analysis::Analysis& done = figures.analysis;
    if (!done.scanned) {
        return QJsonValue::Null;
    }
    const QJsonValue ranges = figures.ranges ? QJsonValue(*figures.ranges) : QJsonValue::Null;
    QJsonArray rangeLines;
    QJsonValue above = QJsonValue::Null;
    if (figures.percent) {
        // The numbers the range text shows: the bounds as computed; the percentages have two
        // decimals and are kept in single precision, which holds them to the digit.
        for (const analysis::RangeLine& line : figures.percent->rangeLines) {
            rangeLines.append(QJsonObject{
                {"from", line.from}, {"to", line.to}, {"percent", TwoDecimals(line.percent)}});
        }
        above = QJsonObject{{"from", figures.percent->aboveFrom},
                            {"percent", TwoDecimals(figures.percent->abovePercent)}};
    }
    return QJsonObject{
        {"stream", Integer(figures.stream)},
        {"stream_mime", figures.streamMime
                            ? QJsonValue(codepage::DecodeText(*figures.streamMime, codePage))
                            : QJsonValue()},
        {"packets_read", Integer(figures.packetsRead)},
        {"packets_declared", Integer(figures.packetsDeclared)},
        {"stopped", Stopped(done.stopped)},
        {"window_s", Integer(done.windowSeconds)},
        {"ranges", ranges},
        {"min_bitrate", IntegerOrNull(done.minBitrate)},
        {"max_bitrate", IntegerOrNull(done.maxBitrate)},
        {"avg_bitrate", IntegerOrNull(done.avgBitrate)},
        {"range_lines", rangeLines},
        {"above", above},
    };
}

// The analysis's windows as the document would write them: the keys in order, integers.
void AppendWindows(const std::vector<analysis::ListedWindow>& windows, std::string& out) {
    out += '[';
    char number[24];
    const auto append = [&](const char* key, std::int64_t value) {
        out += key;
        const auto [end, ec] = std::to_chars(number, number + sizeof number, value);
        out.append(number, end);
    };
    for (const analysis::ListedWindow& window : windows) {
        append(&window == windows.data() ? "{\"bitrate\":" : ",{\"bitrate\":", window.bitrate);
        append(",\"end_ms\":", window.endMs);
        append(",\"frames\":", window.frames);
        out += '}';
    }
    out += ']';
}

std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The record's text. The analysis's windows grow with the file (7,200 for two hours of 1 s
// windows), and a document of them costs more than the rest of the record: they are written as
// text, where the document would put them. Its keys come in order, so the analysis is the
// record's first member and the windows are the analysis's last.
std::string RecordText(const QJsonObject& record, const AnalysisFigures* analysis, int codePage) {
    if (analysis == nullptr || !analysis->analysis.scanned) {
        return Compact(record);
    }
    std::string text = "{\"analysis\":";
    text += Compact(Analysis(*analysis, codePage).toObject());
    text.back() = ','; // its closing brace
    text += "\"windows\":";
    AppendWindows(analysis->analysis.windows, text);
    text += "},";
    text += std::string_view(Compact(record)).substr(1); // the record has its name at least
    return text;
}

QJsonObject Measured(const measure::FileFigures& measured) {
    QJsonArray array;
    for (const measure::StreamFigures& figures : measured.streams) {
        QJsonObject stream{
            {"number", Integer(figures.number)},
            {"packets", Integer(figures.packets)},
            {"bytes", Integer(static_cast<std::int64_t>(figures.bytes))},
            {"payload_bytes", Integer(static_cast<std::int64_t>(figures.payloadBytes))},
            {"first_ms", Integer(figures.firstMs)},
            {"last_ms", Integer(figures.lastMs)},
            {"bitrate", NumberOrNull(figures.bitrate)},
            {"peak_payload_bitrate", NumberOrNull(figures.peakBitrate)},
            // The old name of the same figure, for the lines and scripts that read it.
            {"peak_bitrate", NumberOrNull(figures.peakBitrate)},
            {"keyframes", Integer(figures.keyframes)},
        };
        if (!figures.substreams.empty()) {
            QJsonArray substreams;
            for (const measure::SubstreamFigures& sub : figures.substreams) {
                substreams.append(QJsonObject{
                    {"index", Integer(sub.index)},
                    {"packets", Integer(sub.packets)},
                    {"bytes", Integer(static_cast<std::int64_t>(sub.bytes))},
                    {"payload_bytes", Integer(static_cast<std::int64_t>(sub.payloadBytes))},
                    {"bitrate", NumberOrNull(sub.bitrate)}});
            }
            stream["substreams"] = substreams;
        }
        if (figures.keyframeIntervals) {
            stream["keyframe_interval_ms"] =
                QJsonObject{{"min", Integer(figures.keyframeIntervals->min)},
                            {"avg", figures.keyframeIntervals->avg},
                            {"max", Integer(figures.keyframeIntervals->max)}};
        }
        array.append(stream);
    }
    QJsonArray gaps;
    for (const measure::Gap& gap : measured.gaps) {
        gaps.append(QJsonObject{{"from", Integer(static_cast<std::int64_t>(gap.from))},
                                {"to", Integer(static_cast<std::int64_t>(gap.to))},
                                {"after_ms", IntegerOrNull(gap.afterMs)},
                                {"before_ms", IntegerOrNull(gap.beforeMs)}});
    }
    return QJsonObject{
        {"streams", array}, {"gaps", gaps}, {"gaps_count", Integer(measured.gapsCount)}};
}

} // namespace

QJsonObject HeaderJson(const FileResult& result, int codePage) {
    if (!result.header && !result.rawAudio) {
        return {};
    }
    return JsonBuilder(codePage).Header(result);
}

FileOutput WriteJson(const FileResult& result, const Options& options) {
    FileOutput output;
    output.err = WarningLines(result, options);
    // The name as text for people and scripts; when it is no UTF-8, its bytes as well, so that
    // a script can open the file again.
    QJsonObject object{
        {"schema", "korvane-report/1"},
        {"file", QString::fromUtf8(result.path.data(), static_cast<qsizetype>(result.path.size()))},
    };
    if (!IsValidUtf8(result.path)) {
        object["file_bytes"] =
            QString::fromLatin1(QByteArray::fromStdString(result.path).toBase64());
    }
    if (result.size) {
        object["size"] = Integer(static_cast<std::int64_t>(*result.size));
    }
    if (result.header || result.rawAudio) {
        object["header"] = JsonBuilder(options.codePage).Header(result);
    }
    if (result.analysis && !result.analysis->analysis.scanned) {
        object["analysis"] = QJsonValue::Null;
    }
    // What the mode changes in the record: --frames and --gops write their records alone, and
    // the file's line only after an error; the analysis adds the buffer's answer.
    bool records = false;
    bool buffer = false;
    switch (options.mode) {
    case Mode::Frames:
    case Mode::Gops:
        records = true;
        break;
    case Mode::Analysis:
        buffer = true;
        break;
    case Mode::Header:
    case Mode::Save:
    case Mode::Check:
    case Mode::Repair:
    case Mode::Remux:
    case Mode::Plot:
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary:
    case Mode::Playback:
        break;
    }
    if (records) {
        if (!result.error) {
            output.out = result.records; // the records alone
            output.err += NoFramesLine(result, options);
            return output;
        }
        output.out = result.records; // those made before the error, then the file's line
    }
    if (result.measured) {
        QJsonObject measured = Measured(*result.measured);
        if (result.frames) {
            AddFramesJson(measured, *result.frames);
            if (result.frames->lanesLeftOut > 0) {
                measured["substreams_not_assembled"] =
                    static_cast<qint64>(result.frames->lanesLeftOut);
            }
        }
        object["measured"] = measured;
    }
    if (result.frames && buffer) {
        object["buffer"] = BufferJson(result.frames->buffer);
    }
    if (result.check) {
        QJsonObject check = CheckJson(*result.check);
        if (result.decode && !result.decodedCopy) {
            check["decode"] = DecodeJson(*result.decode);
        }
        object["check"] = check;
        output.damaged = result.check->verdict == integrity::Verdict::Damaged;
    }
    if (result.remux) {
        object["remux"] = RemuxJson(*result.remux);
        output.damaged = result.remux->figures.dropped > 0;
    }
    if (result.repair) {
        QJsonObject repair = RepairJson(*result.repair);
        if (result.decode && result.decodedCopy && repair["check_after"].isObject()) {
            QJsonObject after = repair["check_after"].toObject();
            after["decode"] = DecodeJson(*result.decode);
            repair["check_after"] = after;
        }
        object["repair"] = repair;
        output.damaged = RepairLeftDamage(*result.repair);
    }
    if (result.error) {
        object["error"] =
            QJsonObject{{"kind", QString::fromUtf8(realmedia::KindName(result.error->Kind()))},
                        {"message", QString::fromUtf8(result.error->what())}};
        output.failed = true;
    }
    output.out +=
        RecordText(object, result.analysis ? &*result.analysis : nullptr, options.codePage);
    output.out += '\n';
    return output;
}

} // namespace report
