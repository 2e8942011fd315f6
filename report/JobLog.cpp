// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/JobLog.h"

#include "realmedia/Error.h"
#include "report/Output.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <simdjson.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>

namespace report {

namespace {

// Writes the job log, one JSON object a line, and reads it back into the files it names.
// JobLogLine makes a line from a path, its stamp and the outcome; ParseJobLog walks the lines in
// order, so later ones override earlier ones. Both sides must agree on the member names: size,
// mtime_ns, status and output_end have to be present when read, while seconds is written but not
// read back. What is wrong inside a line is thrown as a runtime_error, which ParseJobLog turns
// into a NotALog error with the line's number.
std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// An empty value is written as null, which OptionalInteger reads back as empty, so a stamp that
// could not be taken survives the round trip.
std::string OptionalNumber(const std::optional<std::int64_t>& value) {
    return value ? Number(*value) : std::string("null");
}

realmedia::Error NotALog(std::size_t line, const std::string& why) {
    return realmedia::Error(realmedia::ErrorKind::InvalidArgument,
                            "line " + std::to_string(line) +
                                " of the job log is not one of its "
                                "lines: " +
                                why);
}

// A member that is absent is an error, but one that is null gives nullopt; callers that need a
// number must reject nullopt themselves.
std::optional<std::int64_t> OptionalInteger(simdjson::dom::object object, const char* key) {
    simdjson::dom::element value;
    if (object[key].get(value) != simdjson::SUCCESS) {
        throw std::runtime_error(std::string("no \"") + key + "\"");
    }
    if (value.is_null()) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    if (value.get_int64().get(number) != simdjson::SUCCESS) {
        throw std::runtime_error(std::string("\"") + key + "\" is no integer");
    }
    return number;
}

} // namespace

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    // The seconds are widened before the multiplication so that it is done in 64 bits: 5 s and 20
    // ns give 5000000020.
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string JobLogLine(const std::string& path, const FileStamp& stamp, int status, double seconds,
                       std::uint64_t outputEnd) {
    // The name as the records write it: a JSON text, and its bytes when it is no UTF-8.
    const QByteArray name =
        QJsonDocument(
            QJsonArray{QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))})
            .toJson(QJsonDocument::Compact);
    // The name is put in an array to get Qt's JSON escaping, then the brackets are cut off:
    // ["a.rm"] leaves "a.rm" with its quotes.
    std::string line = "{\"file\":" + name.mid(1, name.size() - 2).toStdString();
    if (!IsValidUtf8(path)) {
        line +=
            ",\"file_bytes\":\"" + QByteArray::fromStdString(path).toBase64().toStdString() + "\"";
    }
    char fraction[32];
    // Rounded to microseconds and written without an exponent, whatever the locale: 1.23456789
    // becomes 1.234568. A number too long for the buffer is written as 0.
    const auto [end, error] =
        std::to_chars(fraction, fraction + sizeof fraction, std::round(seconds * 1e6) / 1e6,
                      std::chars_format::fixed);
    line +=
        ",\"size\":" + OptionalNumber(stamp.size) +
        ",\"mtime_ns\":" + OptionalNumber(stamp.mtimeNs) + ",\"status\":" + Number(status) +
        ",\"seconds\":" + (error == std::errc() ? std::string(fraction, end) : std::string("0")) +
        ",\"output_end\":" + Number(static_cast<std::int64_t>(outputEnd)) + "}\n";
    return line;
}

JobLogContents ParseJobLog(std::string_view log) {
    JobLogContents contents;
    // Each line is parsed whole, and checked, before any member is looked at.
    simdjson::dom::parser parser;
    std::size_t number = 0;
    while (true) {
        // wholeBytes is also the read position: the start of the line to parse next.
        const std::size_t end = log.find('\n', contents.wholeBytes);
        if (end == std::string_view::npos) {
            break; // no line, or one cut by a killed run
        }
        ++number;
        const std::string_view line = log.substr(contents.wholeBytes, end - contents.wholeBytes);
        try {
            simdjson::dom::object object;
            if (parser.parse(line.data(), line.size()).get_object().get(object) !=
                simdjson::SUCCESS) {
                throw std::runtime_error("no JSON object");
            }
            // The path owns its bytes because text and bytes are views into the parser's storage,
            // which the next parse reuses.
            std::string path;
            std::string_view text;
            std::string_view bytes;
            // The bytes come first: when they are present, the text in "file" has lost what was
            // not UTF-8.
            if (object["file_bytes"].get_string().get(bytes) == simdjson::SUCCESS) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    throw std::runtime_error("\"file_bytes\" is no base64");
                }
                path = decoded.decoded.toStdString();
            } else if (object["file"].get_string().get(text) == simdjson::SUCCESS) {
                path = std::string(text);
            } else {
                throw std::runtime_error("no \"file\"");
            }
            FileStamp stamp;
            stamp.size = OptionalInteger(object, "size");
            stamp.mtimeNs = OptionalInteger(object, "mtime_ns");
            const std::optional<std::int64_t> status = OptionalInteger(object, "status");
            // A null status is refused as well as one outside 0 to 255.
            if (!status || *status < 0 || *status > 255) {
                throw std::runtime_error("no \"status\"");
            }
            const std::optional<std::int64_t> outputEnd = OptionalInteger(object, "output_end");
            if (!outputEnd || *outputEnd < 0) {
                throw std::runtime_error("no \"output_end\"");
            }
            contents.files[path] = {stamp, static_cast<int>(*status)};
            contents.outputEnd = static_cast<std::uint64_t>(*outputEnd);
        } catch (const std::runtime_error& error) {
            throw NotALog(number, error.what());
        }
        // Moves past the newline only once the line has been accepted.
        contents.wholeBytes = end + 1;
    }
    return contents;
}

} // namespace report
