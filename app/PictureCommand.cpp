// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report --contact-sheet and --thumbnails, in korvane-report-plot: the keyframes chosen
// are decoded one by one where the index or the walk found them, and drawn.
#include "analysis/AnalysisFile.h"
#include "app/PlotCommand.h"
#include "decode/Keyframes.h"
#include "pictures/ContactSheet.h"
#include "realmedia/ClockText.h"
#include "realmedia/Error.h"
#include "realmedia/NameText.h"
#include "report/Options.h"
#include "report/Output.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace cli {

namespace {

void ErrorLine(const std::string& text) {
    const std::string line = report::OutputLine("korvane-report: " + text, ::isatty(2) != 0);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// The case of the ending does not matter, so "SHEET.PNG" passes. The cast to unsigned char is
// needed because tolower is undefined for the negative values that bytes above 127 can have as
// plain char.
bool EndsWithPng(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".png";
}

// An empty result means that the encoding failed; both callers test for it before they write. The
// whole PNG is held in memory, so a failed encoding never touches the target.
std::string PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes.toStdString();
}

// "0003-00h01m05.250s.png": the place among the pictures, then the time, so that the names
// sort by time.
std::string ThumbnailName(std::size_t place, std::int32_t ms) {
    // A time below zero is shown as zero. Place 2 with 65250 ms gives "0003-00h01m05.250s.png":
    // 65250 / 60000 is 1 minute, 65250 / 1000 % 60 is 5 seconds, and 250 ms remain. Hours are not
    // wrapped at 24.
    const std::int64_t t = std::max(0, ms);
    char name[64];
    std::snprintf(name, sizeof name, "%04zu-%02lldh%02lldm%02lld.%03llds.png", place + 1,
                  static_cast<long long>(t / 3600000), static_cast<long long>(t / 60000 % 60),
                  static_cast<long long>(t / 1000 % 60), static_cast<long long>(t % 1000));
    return name;
}

// A name as the JSON records give it: text, and its bytes in base64 when it is no UTF-8.
void AddName(QJsonObject& object, const QString& key, const std::string& name) {
    // fromUtf8 puts replacement characters where bytes are invalid, so this text alone may not
    // lead back to the file. The second key, such as "path_bytes", then carries the exact bytes.
    object[key] = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (!report::IsValidUtf8(name)) {
        object[key + QStringLiteral("_bytes")] =
            QString::fromLatin1(QByteArray::fromStdString(name).toBase64());
    }
}

} // namespace

// The request is checked before the input is opened, so status 2 always means that nothing was
// read or written. After that the work has three steps: choose keyframes, decode each into a tile,
// then write either one sheet from all the tiles or one PNG for each decoded tile.
int RunPictures(const PictureRequest& request) {
    const char* option = request.sheet ? "--contact-sheet" : "--thumbnails";
    if (request.sheet && !EndsWithPng(request.output)) {
        ErrorLine(std::string(option) + ": " + realmedia::QuotedName(request.output) +
                  " is not a .png name; the sheet is written as PNG");
        return 2;
    }
    if (request.files.size() != 1) {
        ErrorLine(std::string(option) + " reads one FILE, " + std::to_string(request.files.size()) +
                  " given");
        return 2;
    }
    if (!request.sheet) {
        struct stat info {};
        // The folder must exist already; it is not created here. As stat fails on an empty path,
        // this also guarantees that the output is not empty when its last character is read
        // further down.
        if (::stat(request.output.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            ErrorLine(std::string(option) + ": " + realmedia::QuotedName(request.output) +
                      " is not a folder");
            return 2;
        }
    }

    decode::QuietDecoderLog();
    const std::string& path = request.files.front();
    // Prints the message under the input's name and gives 1, so that a caller can return it
    // directly. The decoding loop drops the value and goes on.
    const auto fileError = [&](const std::string& text) {
        ErrorLine(realmedia::ShownName(path) + ": " + text);
        return 1;
    };
    int status = 0;
    try {
        const realmedia::Input input = realmedia::Input::Open(path);
        const decode::VideoKeyframes video = decode::FindKeyframes(input);
        if (!video.noVideo.empty()) {
            return fileError(video.noVideo);
        }
        const std::vector<decode::KeyframeSpot> chosen =
            request.atMs.empty()
                ? decode::SpreadKeyframes(video.spots, video.durationMs, request.pictures)
                : decode::NearestKeyframes(video.spots, request.atMs);
        std::vector<pictures::SheetTile> tiles;
        for (const decode::KeyframeSpot& spot : chosen) {
            pictures::SheetTile tile;
            // The time from the keyframe list stands in until a picture is decoded, whose own time
            // then replaces it. A tile without a picture keeps the listed one.
            tile.timestampMs = spot.timestampMs;
            std::string why;
            tile.picture = decode::DecodeKeyframe(input, video, spot,
                                                  request.sheet ? pictures::kTileSide : 0, why);
            if (tile.picture) {
                tile.timestampMs = tile.picture->timestampMs;
            } else {
                tile.why = QString::fromStdString(why);
                // One bad keyframe does not end the run: the rest are still decoded and written,
                // and only the exit status becomes 1.
                fileError("no picture of the keyframe at " +
                          realmedia::FormatClock(spot.timestampMs) + ": " + why);
                status = 1;
            }
            // Tiles without a picture are kept as well, with their reason, so that the sheet
            // receives them and the thumbnail numbers stay tied to the choice.
            tiles.push_back(std::move(tile));
        }
        if (request.sheet) {
            pictures::SheetHead head;
            head.name = QFile::decodeName(path.c_str());
            // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole
            // name; "a/b.rm" is cut at 2 and leaves "b.rm".
            head.name = head.name.mid(head.name.lastIndexOf(QLatin1Char('/')) + 1);
            head.duration = QString::fromStdString(realmedia::FormatClock(video.durationMs));
            head.codec = QString::fromStdString(video.codec);
            head.width = video.width;
            head.height = video.height;
            head.bytes = input.Size();
            const std::string bytes = PngBytes(pictures::DrawContactSheet(head, tiles));
            if (bytes.empty()) {
                throw realmedia::Error(realmedia::ErrorKind::FileError,
                                       "cannot encode the contact sheet");
            }
            // Caught here and not by the outer handler, so that the message names the output file
            // instead of the input.
            try {
                analysis::WriteFileReplacing(request.output, bytes);
            } catch (const realmedia::Error& error) {
                ErrorLine(realmedia::ShownName(request.output) + ": " + error.what());
                return 1;
            }
            // This can be 1 although the sheet was written, when a keyframe failed above.
            return status;
        }
        std::string folder = request.output;
        if (folder.back() != '/') {
            folder += '/';
        }
        QJsonArray written;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (!tiles[i].picture) {
                continue;
            }
            const decode::RgbPicture& picture = *tiles[i].picture;
            const std::string bytes = PngBytes(pictures::ImageOf(picture));
            // The number is the index among all chosen keyframes, failed ones included: if the
            // second of three fails, the files are numbered 0001 and 0003.
            const std::string name = folder + ThumbnailName(i, tiles[i].timestampMs);
            try {
                // Thrown inside the inner try so that the message names the thumbnail concerned.
                if (bytes.empty()) {
                    throw realmedia::Error(realmedia::ErrorKind::FileError,
                                           "cannot encode the picture");
                }
                analysis::WriteFileReplacing(name, bytes);
            } catch (const realmedia::Error& error) {
                ErrorLine(realmedia::ShownName(name) + ": " + error.what());
                // Thumbnails written before this one stay in the folder, and no JSON record is
                // printed for them.
                return 1;
            }
            // Added only after the write succeeded, so the record names no file that is not in
            // place.
            QJsonObject thumbnail{{"ms", picture.timestampMs},
                                  {"offset", static_cast<qint64>(picture.offset)},
                                  {"width", picture.width},
                                  {"height", picture.height}};
            AddName(thumbnail, QStringLiteral("path"), name);
            written.append(thumbnail);
        }
        if (request.json) {
            QJsonObject record{{"schema", "korvane-report/1"}, {"thumbnails", written}};
            AddName(record, QStringLiteral("file"), path);
            report::StandardOutput out;
            // Close is tried only after a successful Write, and its failure counts as well, since
            // an output error may show up only then.
            if (!out.Write(QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() +
                           '\n') ||
                !out.Close()) {
                // A reader that has gone gets its own exit status and no message.
                if (out.ReaderGone()) {
                    return report::kExitReaderGone;
                }
                std::fputs(out.ErrorLine().c_str(), stderr);
                return 1;
            }
        }
    } catch (const realmedia::Error& error) {
        return fileError(error.what());
    } catch (const std::bad_alloc&) {
        return fileError("Out of memory: not enough memory to draw the pictures");
    }
    return status;
}

} // namespace cli
