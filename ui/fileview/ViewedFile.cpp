// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fileview/ViewedFile.h"

#include "frames/FileFrames.h"
#include "frames/FrameWalk.h"
#include "plot/ViewMeasure.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/DataWalk.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketWalk.h"
#include "ui/common/Records.h"

#include <QJsonArray>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ui {

namespace {

// Reads a file for the inspector and derives its plots from what was read. Inspect opens the
// input, then fills one ViewedFile in a fixed order: header record, integrity check with its
// packet timeline, video frames, and last the stream choices, which need both header and timeline.
// PlotOf, FramesPlotOf, BufferPlotOf and TimeOfFinding work on that ViewedFile alone and do not
// open the file again. The caller's stop flag is handed to both the check and the frame walk, and
// a raised flag is reported as cancelled.
std::int32_t IntOf(const QJsonObject& object, const char* key) {
    return static_cast<std::int32_t>(object.value(QLatin1StringView(key)).toInteger());
}

// Looks only at the part before the slash, whatever its case: "Video/x" gives "video". Other types
// give an empty kind.
std::string KindOfMime(const QString& mime) {
    const QString major = mime.section(QLatin1Char('/'), 0, 0).toLower();
    return major == QLatin1String("video")   ? "video"
           : major == QLatin1String("audio") ? "audio"
                                             : "";
}

// "video RV40 640x480", "audio cook 44100 Hz", or the MIME type.
QString Describe(const QJsonObject& stream, const QJsonObject& media) {
    // The keys present decide the wording, not the MIME type. A stream whose media could not be
    // decoded has an empty object here and falls through to its MIME text.
    if (media.contains(QLatin1String("width"))) {
        return QStringLiteral("video %1 %2x%3")
            .arg(media.value(QLatin1String("codec")).toString())
            .arg(media.value(QLatin1String("width")).toInteger())
            .arg(media.value(QLatin1String("height")).toInteger());
    }
    if (media.contains(QLatin1String("sample_rate"))) {
        return QStringLiteral("audio %1 %2 Hz")
            .arg(media.value(QLatin1String("codec")).toString())
            .arg(media.value(QLatin1String("sample_rate")).toInteger());
    }
    return stream.value(QLatin1String("mime")).toString();
}

// Lists each declared stream followed directly by its substreams, then the streams known only from
// their packets. firstChoice is an index into this list, so the order matters.
void AddChoices(const QJsonObject& header, ViewedFile& file) {
    std::set<std::int16_t> declared;
    bool videoFound = false;
    for (const QJsonValue& value : header.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        StreamChoice choice;
        // Narrowed to the 16-bit type that packets carry, so that it can be compared with
        // packet.stream below. A missing number reads as 0.
        choice.selection.stream = static_cast<std::int16_t>(IntOf(stream, "number"));
        choice.kind = KindOfMime(stream.value(QLatin1String("mime")).toString());
        choice.announcedAvg = IntOf(stream, "avg_bitrate");
        choice.announcedMax = IntOf(stream, "max_bitrate");
        // An absent key gives an empty object, which Describe accepts.
        const QJsonObject media =
            stream.value(QLatin1String(choice.kind == "video" ? "video" : "audio")).toObject();
        choice.label = QStringLiteral("Stream %1: %2")
                           .arg(choice.selection.stream)
                           .arg(Describe(stream, media));
        if (choice.kind == "video" && !videoFound) {
            videoFound = true;
            // Taken before the push_back, so the size is the index this stream is about to get:
            // after one audio stream without substreams, it is 1. Without video, firstChoice keeps
            // its default.
            file.firstChoice = file.streams.size();
        }
        declared.insert(choice.selection.stream);
        file.streams.push_back(choice);
        const QJsonArray substreams = stream.value(QLatin1String("substreams")).toArray();
        std::vector<std::uint16_t> rules;
        for (const QJsonValue& rule : stream.value(QLatin1String("rules")).toArray()) {
            rules.push_back(static_cast<std::uint16_t>(rule.toInteger()));
        }
        for (qsizetype k = 0; k < substreams.size(); ++k) {
            const QJsonObject sub = substreams.at(k).toObject();
            // Starts as a copy to keep the stream number and kind. The announced rates belong to
            // the whole stream, so they are cleared for the part.
            StreamChoice part = choice;
            part.selection.substream = static_cast<std::size_t>(k);
            // Every substream gets the full rule table, not just its own entries.
            part.selection.ruleSubstreams = rules;
            part.announcedAvg = 0;
            part.announcedMax = 0;
            part.label =
                QStringLiteral("Stream %1, substream %2: %3")
                    .arg(choice.selection.stream)
                    .arg(k)
                    .arg(Describe(
                        stream, sub.value(QLatin1String(choice.kind == "video" ? "video" : "audio"))
                                    .toObject()));
            file.streams.push_back(part);
        }
    }
    // Packets of a stream no header chunk describes are shown too.
    std::set<std::int16_t> undeclared;
    // The set lists each number once and in ascending order, however many packets carry it.
    for (const plot::TimelinePacket& packet : file.timeline.packets) {
        if (declared.count(packet.stream) == 0) {
            undeclared.insert(packet.stream);
        }
    }
    for (const std::int16_t number : undeclared) {
        StreamChoice choice;
        choice.selection.stream = number;
        choice.label = QStringLiteral("Stream %1: not in the header").arg(number);
        file.streams.push_back(choice);
    }
}

// The frames of the file's RealVideo streams, from the walk korvane-report makes of them.
void ReadFrames(const realmedia::Input& input, const std::atomic<int>& stop, ViewedFile& file) {
    realmedia::FileReader header(input, std::size_t{1} << 16);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(header);
    // Without a RealVideo stream the packets are not walked a second time, and file.frames stays
    // empty. This also covers an empty stream list.
    if (std::none_of(streams.begin(), streams.end(), [](const realmedia::MdprHeader& mdpr) {
            return frames::IsRealVideo(mdpr.mimeType);
        })) {
        return;
    }
    frames::FrameWalk frameWalk(streams, 0, 0, true);
    realmedia::FileReader walked(input, realmedia::kPacketScanBuffer);
    const realmedia::WalkPlan plan = realmedia::PlanDataWalk(walked);
    realmedia::DataWalk walk(walked, plan, &stop);
    realmedia::ScanItem item;
    // Each packet must be handed over before the next call of Next, since its payload is read from
    // the walk's own reader. Items of other kinds are passed over.
    while (walk.Next(item)) {
        if (item.kind == realmedia::ScanItem::Kind::Packet) {
            frameWalk.Packet(item.head, walked); // the walk's reader holds its payload
        }
    }
    // Assigned only once the walk has ended without an exception; a failure midway leaves no
    // partial frames in the file.
    file.frames = frameWalk.Finish();
}

} // namespace

// A realmedia::Error from opening, checking or reading frames does not leave this function: the
// ViewedFile comes back with what could be read and, for the first two, the reason in checkError.
ViewedFile Inspect(const std::string& path, const std::atomic<int>& stop,
                   std::atomic<std::uint64_t>& reached) {
    ViewedFile file;
    file.path = path;
    // The header, the check and the frames read one input.
    std::shared_ptr<const realmedia::Input> input;
    try {
        input = std::make_shared<const realmedia::Input>(realmedia::Input::Open(path));
        file.size = input->Size();
    } catch (const realmedia::Error& error) {
        file.checkError = error.what(); // the header's own reading says it too
        // The size can still be shown for a file that did not open as an input. If stat fails too,
        // size keeps its default.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            file.size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    // Called even when input is null, so that headerError is filled for a file that did not open.
    file.header = HeaderRecord(path, file.headerError, input);
    // IntOf gives 0 for a missing key, so an unreadable header leaves the announced end at 0.
    file.announcedEndMs = IntOf(file.header, "duration_ms");
    plot::TimelineRecorder recorder(file.timeline, &reached);
    try {
        if (input) {
            file.check = integrity::CheckFile(*input, &recorder, &stop);
        }
    } catch (const realmedia::Error& error) {
        // With stop raised, the exception is taken as the cancellation and not as a fault of the
        // file, so checkError is not set.
        if (stop.load() != 0) {
            file.cancelled = true;
            return file;
        }
        // Reached only when the input opened, so it cannot overwrite the opening error stored
        // above. Inspection goes on with the frames and the choices.
        file.checkError = error.what();
    }
    file.prerollMs = IntOf(file.header, "preroll_ms");
    try {
        if (input) {
            ReadFrames(*input, stop, file);
        }
    } catch (const realmedia::Error&) {
        // A file the frames cannot be read of is shown without them; the check says why.
    }
    // Tested again because the catch above swallows an error without asking about stop, and
    // because stop may have been raised after the check ended. A cancelled file has no stream
    // choices.
    if (stop.load() != 0) {
        file.cancelled = true;
        return file;
    }
    AddChoices(file.header, file);
    return file;
}

plot::PlotData PlotOf(const ViewedFile& file, const StreamChoice& choice, std::int32_t windowMs) {
    plot::PlotData data;
    data.fileName = DisplayName(BaseName(file.path)).toStdString();
    data.stream = choice.selection.stream;
    data.streamKind = choice.kind;
    data.windowMs = windowMs;
    // Both announced rates are 0 for a substream, as AddChoices leaves them.
    data.announcedAvg = choice.announcedAvg;
    data.announcedMax = choice.announcedMax;
    plot::FillFromTimeline(file.timeline, choice.selection, data);
    // Taken from the whole timeline, not just from the chosen stream.
    data.damagedMs = plot::DamagedTimes(file.timeline);
    data.announcedEndMs = file.announcedEndMs;
    return data;
}

plot::ViewData FramesPlotOf(const ViewedFile& file, const StreamChoice& choice, bool gops) {
    const plot::ViewKind kind = gops ? plot::ViewKind::Gops : plot::ViewKind::Frames;
    const std::string name = DisplayName(BaseName(file.path)).toStdString();
    for (const frames::StreamFrames& stream : file.frames) {
        // A choice without a substream accepts any, so the first entry of that stream is plotted.
        // A choice of substream 1 needs an entry that has a substream and whose number is 1.
        const bool sameSubstream =
            !choice.selection.substream ||
            (stream.substream &&
             static_cast<std::size_t>(*stream.substream) == *choice.selection.substream);
        if (stream.stream == choice.selection.stream && sameSubstream) {
            plot::ViewData data = plot::StreamView(stream, kind, name, ".");
            plot::AddFileMarks(data, plot::DamagedTimes(file.timeline), file.announcedEndMs,
                               stream.firstMs);
            return data;
        }
    }
    // No match is not an error: the caller gets a view without frames whose text says why, such as
    // "no RealVideo frames in stream 3".
    plot::ViewData none;
    none.kind = kind;
    none.fileName = name;
    none.what = "no RealVideo frames in stream " + std::to_string(choice.selection.stream);
    return none;
}

BufferView BufferPlotOf(const ViewedFile& file, std::int64_t linkBps, std::int64_t prerollMs) {
    // One model takes the packets of all streams, in timeline order, since no stream is selected
    // here. KeepPoints comes before the first packet is added.
    frames::BufferModel model(linkBps, prerollMs);
    model.KeepPoints();
    for (const plot::TimelinePacket& packet : file.timeline.packets) {
        model.Add(plot::HeadOfPacket(packet));
    }
    // The view and the figures are both taken from the same model after the last packet, so they
    // describe the same run.
    return {plot::BufferView(model, DisplayName(BaseName(file.path)).toStdString(), "."),
            model.Figures()};
}

std::optional<std::int32_t> TimeOfFinding(const ViewedFile& file,
                                          const integrity::Finding& finding) {
    // Tests whether an offset is present, not its value: a finding at offset 0 is still looked up.
    if (!finding.offset) {
        return std::nullopt;
    }
    return plot::TimeAtOffset(file.timeline, *finding.offset);
}

} // namespace ui
