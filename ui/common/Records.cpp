// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/Records.h"

#include "codepage/CodePage.h"
#include "frames/LaneTable.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/StreamDecoders.h"
#include "realmedia/StreamLayouts.h"
#include "report/Analyse.h"
#include "report/Writers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <variant>

namespace ui {

namespace {

// Reads one RealMedia file through the report library, inside this process, and turns the result
// into what the windows show. ReadRecord and ReadHeader yield a FileResult; JsonText,
// HeaderObject, StreamsOf and ProducerOf work from such a result and take no path. CsvRecords does
// both steps in one call. The only state kept here is the korvane-report program name, written by
// SetReportProgram and read by ReportProgram.
report::Options OptionsOf(report::Format format, report::Mode mode = report::Mode::Analysis) {
    report::Options options;
    options.format = format;
    options.mode = mode;
    return options;
}

report::ListedFile Named(const std::string& path,
                         std::shared_ptr<const realmedia::Input> input = nullptr) {
    report::ListedFile file;
    file.path = path;
    file.named = true;
    file.input = std::move(input);
    return file;
}

// A function-local static is built on the first call, so it does not depend on the order in which
// other statics are set up. The reference lets SetReportProgram assign through it.
QString& ProgramSet() {
    static QString program;
    return program;
}

// A text of the file, as the JSON records decode it: cut at the first NUL.
QString Text(const std::string& bytes) {
    // Without a NUL, find gives npos and substr keeps the whole text; "cook" followed by two NULs
    // gives "cook".
    return codepage::DecodeText(std::string_view(bytes).substr(0, bytes.find('\0')),
                                report::Options{}.codePage);
}

// Fills only the fields of the given kind. Anything but Video is decoded as audio, so FactsOf
// turns Other away first; it also catches the realmedia::Error a refused block raises.
MediaFacts MediaOf(std::string_view block, MediaKind kind) {
    MediaFacts media;
    if (kind == MediaKind::Video) {
        const realmedia::VideoInfo video = realmedia::DecodeVideo(block);
        media.codec = Text(realmedia::VideoCodec(block));
        media.width = video.width;
        media.height = video.height;
    } else {
        const realmedia::AudioInfo audio = realmedia::DecodeAudio(block);
        media.codec = Text(audio.codec);
        media.sampleRate = audio.frequency;
    }
    return media;
}

// multi: the stream's multi-rate table as the lanes keep it, else nothing.
StreamFacts FactsOf(const realmedia::MdprHeader& mdpr, const realmedia::MultiRate* multi) {
    StreamFacts stream;
    stream.number = mdpr.streamNumber;
    stream.mime = Text(mdpr.mimeType);
    stream.avgBitrate = mdpr.avgBitRate;
    stream.maxBitrate = mdpr.maxBitRate;
    // The kind is decided on what MediaMimeType returns, while stream.mime keeps the chunk's own
    // text.
    const std::string type = realmedia::MediaMimeType(mdpr.mimeType);
    stream.kind = type == realmedia::kVideoMimeType   ? MediaKind::Video
                  : type == realmedia::kAudioMimeType ? MediaKind::Audio
                                                      : MediaKind::Other;
    if (stream.kind == MediaKind::Other) {
        return stream;
    }
    try {
        const std::string_view block = mdpr.typeSpecificData;
        // With a multi-rate table, each substream's block is decoded instead of the chunk's whole
        // block, and the first substream stands for the stream.
        if (multi != nullptr) {
            for (const std::string_view substream : multi->blocks) {
                // media and rules are set after this loop. If the third of three blocks is
                // refused, two substreams stay listed and both of those keep their defaults.
                stream.substreams.push_back(MediaOf(substream, stream.kind));
            }
            if (!stream.substreams.empty()) {
                stream.media = stream.substreams.front();
            }
            // Held through a shared pointer to const, so copies of the StreamFacts share one
            // table.
            stream.rules =
                std::make_shared<const std::vector<std::uint16_t>>(multi->ruleSubstreams);
        } else {
            stream.media = MediaOf(block, stream.kind);
        }
    } catch (const realmedia::Error&) {
        // A block the decoders refuse: the stream is listed without its media, as in JSON.
    }
    return stream;
}

} // namespace

QString DisplayName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOfName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes are dropped first, so "/a/b//" gives "b". The size test keeps a lone "/"
    // from being emptied here; the split below then gives an empty name for it.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

QString RecordName(const std::string& path) {
    // Always decoded as UTF-8, whereas DisplayName follows the file system's encoding; the two can
    // differ for the same bytes.
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

report::FileResult ReadRecord(const std::string& path,
                              const std::optional<integrity::CheckReport>& check,
                              std::shared_ptr<const realmedia::Input> input) {
    report::FileResult result =
        report::AnalyseFile(Named(path, std::move(input)), OptionsOf(report::Format::Json));
    // Attached after the analysis, so the check given by the caller replaces whatever the result
    // held.
    if (check) {
        result.check = *check;
    }
    return result;
}

report::FileResult ReadHeader(const std::string& path,
                              std::shared_ptr<const realmedia::Input> input) {
    // Header mode is the only difference from ReadRecord's analysis.
    return report::AnalyseFile(Named(path, std::move(input)),
                               OptionsOf(report::Format::Json, report::Mode::Header));
}

std::string JsonText(const report::FileResult& result) {
    return report::WriteJson(result, OptionsOf(report::Format::Json)).out;
}

std::string CsvRecords(const std::string& path, std::string* stopped) {
    const report::Options options = OptionsOf(report::Format::Csv);
    const report::FileResult result = report::AnalyseFile(Named(path), options);
    // AnalyseFile hands a failure back as a value; it becomes an exception here, before stopped is
    // written, so a caller that catches it finds its string untouched.
    if (result.error) {
        throw *result.error;
    }
    if (stopped != nullptr) {
        *stopped = report::ShortWalkLine(result, options);
    }
    // The same options serve the analysis, the opening text and the rows, so that they agree on
    // the format.
    return report::OutputStart(options) + report::WriteCsv(result, options).out;
}

QJsonObject HeaderObject(const report::FileResult& result) {
    return report::HeaderJson(result, report::Options{}.codePage);
}

std::vector<StreamFacts> StreamsOf(const report::FileResult& result) {
    std::vector<StreamFacts> streams;
    // Raw audio is reported as a single stream made up here, and the chunk lists below are not
    // looked at.
    if (result.rawAudio) {
        StreamFacts stream;
        stream.mime = QStringLiteral("audio/x-pn-realaudio");
        stream.kind = MediaKind::Audio;
        stream.media = MediaFacts{Text(result.rawAudio->codec), 0, 0,
                                  static_cast<std::int32_t>(result.rawAudio->sampleRate)};
        streams.push_back(stream);
        return streams;
    }
    const auto factsOf = [&](const std::vector<realmedia::MdprHeader>& chunks) {
        // Each table decoded once, with the substreams the frames and the measurement follow.
        const realmedia::MultiRateTables tables = frames::LaneTables(chunks);
        // Tables are looked up by position in chunks, not by stream number, so both must keep the
        // same order.
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            streams.push_back(FactsOf(chunks[i], tables.Of(i)));
        }
    };
    if (!result.streams.empty()) {
        factsOf(result.streams);
    } else if (result.header) {
        // The chunk walk found none (sizes that do not hold): the slots the header read.
        const auto slots =
            static_cast<std::size_t>(std::clamp<int>(result.header->prop.numStreams, 0, 3));
        // The count comes from the file and is clamped before it is used as an iterator offset: 7
        // takes three slots, -1 takes none.
        factsOf(std::vector<realmedia::MdprHeader>(result.header->slots.begin(),
                                                   result.header->slots.begin() +
                                                       static_cast<std::ptrdiff_t>(slots)));
    }
    return streams;
}

// The first "Generated By" text among the file-info streams wins. Failing that, the header's
// comment is used, and without a header the result is a null string.
QString ProducerOf(const report::FileResult& result) {
    for (const realmedia::MdprHeader& mdpr : result.streams) {
        if (realmedia::MediaMimeType(mdpr.mimeType) != realmedia::kFileInfoMimeType) {
            continue;
        }
        std::vector<realmedia::FileInfoProperty> properties;
        try {
            realmedia::DecodeFileInfo(mdpr.typeSpecificData, properties);
        } catch (const realmedia::Error&) {
            // One undecodable block does not end the search; the next file-info stream may still
            // name the producer.
            continue;
        }
        for (const realmedia::FileInfoProperty& property : properties) {
            // get_if gives null for a value that is not text, so a property of the right name but
            // another type is passed over.
            const auto* text = std::get_if<std::string>(&property.value);
            if (text != nullptr &&
                codepage::DecodeText(property.name, report::Options{}.codePage) ==
                    QLatin1String("Generated By")) {
                return Text(*text);
            }
        }
    }
    return result.header ? Text(result.header->cont.comment) : QString();
}

QString ReportProgram() {
    if (!ProgramSet().isEmpty()) {
        return ProgramSet();
    }
    // Only a path is composed; whether a program exists there is not tested. applicationDirPath
    // needs the application object to exist.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("korvane-report"));
}

void SetReportProgram(const QString& program) {
    // Later calls of ReportProgram see the change; an empty string brings back the default beside
    // this program.
    ProgramSet() = program;
}

} // namespace ui
