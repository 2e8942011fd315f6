// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/ViewedFile.h"

#include "frames/FileFrames.h"
#include "frames/FrameWalk.h"
#include "plot/ViewMeasure.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ui {

namespace {

// Turns one file into a ViewedFile and that record into data for the plots. Inspect opens the
// input, reads the header and runs the integrity check, whose visitor fills the timeline and,
// where there is RealVideo, the frames. AddChoices then needs both the header and the finished
// timeline to list what the user can select. The plot functions and TimeOfFinding take the
// finished record as const and work from its timeline and frames.
std::string KindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::Video:
        return "video";
    case MediaKind::Audio:
        return "audio";
    case MediaKind::Other:
        break;
    }
    return {};
}

// "video RV40 640x480", "audio cook 44100 Hz", or the MIME type.
QString Describe(const StreamFacts& stream, const std::optional<MediaFacts>& media) {
    if (!media) {
        return stream.mime;
    }
    switch (stream.kind) {
    case MediaKind::Video:
        return QStringLiteral("video %1 %2x%3")
            .arg(media->codec)
            .arg(media->width)
            .arg(media->height);
    case MediaKind::Audio:
        return QStringLiteral("audio %1 %2 Hz").arg(media->codec).arg(media->sampleRate);
    case MediaKind::Other:
        break;
    }
    return stream.mime;
}

// Appends each header stream followed by its substreams, then the undeclared streams. firstChoice
// is an index into this mixed list, not a stream number: audio stream 0 with two substreams fills
// entries 0 to 2, so video stream 1 gets firstChoice 3. Without a video stream it keeps its
// default of 0.
void AddChoices(ViewedFile& file) {
    std::set<std::int16_t> declared;
    bool videoFound = false;
    for (const StreamFacts& stream : StreamsOf(file.header)) {
        StreamChoice choice;
        choice.selection.stream = stream.number;
        choice.kind = stream.kind;
        choice.announcedAvg = stream.avgBitrate;
        choice.announcedMax = stream.maxBitrate;
        choice.label =
            QStringLiteral("Stream %1: %2").arg(stream.number).arg(Describe(stream, stream.media));
        if (choice.kind == MediaKind::Video && !videoFound) {
            videoFound = true;
            // Taken before the push_back below, so the size is the index this entry is about to
            // get.
            file.firstChoice = file.streams.size();
        }
        declared.insert(stream.number);
        file.streams.push_back(choice);
        for (std::size_t k = 0; k < stream.substreams.size(); ++k) {
            StreamChoice part = choice;
            part.selection.substream = k;
            part.selection.ruleSubstreams = stream.rules; // shared, not copied
            // The copied figures are those of the whole stream, so a substream carries none
            // instead of repeating them.
            part.announcedAvg = 0;
            part.announcedMax = 0;
            part.label = QStringLiteral("Stream %1, substream %2: %3")
                             .arg(stream.number)
                             .arg(k)
                             .arg(Describe(stream, stream.substreams[k]));
            file.streams.push_back(part);
        }
    }
    // Packets of a stream no header chunk describes are shown too.
    std::set<std::int16_t> undeclared;
    for (const plot::TimelinePacket& packet : file.timeline.packets) {
        if (declared.count(packet.stream) == 0) {
            undeclared.insert(packet.stream);
        }
    }
    // The set gives each number once, in ascending order. These choices keep the kind Other and
    // announced rates of 0, since no header entry supplies them.
    for (const std::int16_t number : undeclared) {
        StreamChoice choice;
        choice.selection.stream = number;
        choice.label = QStringLiteral("Stream %1: not in the header").arg(number);
        file.streams.push_back(choice);
    }
}

// What the check's walk hands on: every packet to the timeline, and the packets of the RealVideo
// streams with their payloads to the frames, as korvane-report --frames walks them.
class InspectVisitor final : public integrity::PacketVisitor {
public:
    // frames may be null, in which case only the timeline is fed. Both objects are borrowed and
    // must outlive the visitor.
    InspectVisitor(plot::TimelineRecorder& timeline, frames::FrameWalk* frames)
        : m_timeline(timeline), m_frames(frames) {}

    void DataChunk(std::uint64_t offset) override { m_timeline.DataChunk(offset); }
    // Only the packet's head arrives here, so the frames, which need the payload, get nothing.
    void Packet(const realmedia::PacketHead& head) override { m_timeline.Packet(head); }
    void PacketRead(const realmedia::PacketHead& head, realmedia::FileReader& file) override {
        m_timeline.Packet(head);
        if (m_frames != nullptr) {
            m_frames->Packet(head, file);
        }
    }
    void Damaged(std::uint64_t from, std::uint64_t to) override { m_timeline.Damaged(from, to); }

private:
    plot::TimelineRecorder& m_timeline;
    frames::FrameWalk* m_frames;
};

} // namespace

ViewedFile Inspect(const std::string& path, const std::atomic<int>& stop,
                   std::atomic<std::uint64_t>& reached,
                   const std::function<void(const report::FileResult&)>& headerRead) {
    ViewedFile file;
    file.path = path;
    // The header and the check read one input.
    std::shared_ptr<const realmedia::Input> input;
    // A failed open does not end the inspection: input stays null, the header reading still runs
    // to record its own error, and the check is skipped.
    try {
        input = std::make_shared<const realmedia::Input>(realmedia::Input::Open(path));
        file.size = input->Size();
    } catch (const realmedia::Error& error) {
        file.checkError = error.what(); // the header's own reading says it too
        // A file that cannot be opened, for instance for lack of read permission, can still have
        // its size told by stat.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            file.size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    file.header = ReadHeader(path, input);
    file.headerError = file.header.error ? file.header.error->what() : "";
    file.realMedia = file.header.beginsWithRmf || file.header.rawAudio.has_value();
    if (file.header.header) {
        file.announcedEndMs = static_cast<std::int32_t>(file.header.header->prop.duration);
        file.prerollMs = static_cast<std::int32_t>(file.header.header->prop.preroll);
    }
    // An empty std::function throws when called, hence the test. The callback runs on this same
    // thread, so the walk waits until it returns.
    if (headerRead) {
        headerRead(file.header);
    }
    // The frames come from the check's walk: the file is read once.
    std::optional<frames::FrameWalk> frameWalk;
    if (std::any_of(
            file.header.streams.begin(), file.header.streams.end(),
            [](const realmedia::MdprHeader& mdpr) { return frames::IsRealVideo(mdpr.mimeType); })) {
        frameWalk.emplace(file.header.streams, 0, 0, true);
        frameWalk->WithoutBuffer();
    }
    plot::TimelineRecorder recorder(file.timeline, &reached);
    // The visitor points into the optional, so frameWalk must stay in place until the walk is
    // over.
    InspectVisitor visitor(recorder, frameWalk ? &*frameWalk : nullptr);
    try {
        // Other files are checked too, but without the visitor, which leaves their timeline and
        // frames empty.
        if (input && file.realMedia) {
            file.check = integrity::CheckFile(*input, &visitor, &stop);
        } else if (input) {
            file.check = integrity::CheckFile(*input, nullptr, &stop);
        }
    } catch (const realmedia::Error& error) {
        // The stop flag is tested first so that a cancelled walk is not recorded as a read error.
        // With a real error the function goes on, keeping the packets gathered up to that point.
        if (stop.load() != 0) {
            file.cancelled = true;
            return file;
        }
        file.checkError = error.what();
    }
    // Brings the progress to the full size even when the walk ended early or never ran.
    reached.store(file.size, std::memory_order_relaxed);
    if (frameWalk) {
        file.frames = frameWalk->Finish();
    }
    // Timestamps are not assumed to rise: 0, 4000, 3960 gives 4000. The starting value of 0 means
    // the result is never negative.
    for (const plot::TimelinePacket& packet : file.timeline.packets) {
        file.dataEndMs = std::max(file.dataEndMs, packet.timestamp);
    }
    // Catches a stop that raised no error, including one set after the walk. The result then has
    // no stream choices.
    if (stop.load() != 0) {
        file.cancelled = true;
        return file;
    }
    AddChoices(file);
    return file;
}

plot::PlotData PlotOf(const ViewedFile& file, const StreamChoice& choice, std::int32_t windowMs) {
    plot::PlotData data;
    data.fileName = DisplayName(BaseName(file.path)).toStdString();
    data.stream = choice.selection.stream;
    data.streamKind = KindName(choice.kind);
    data.windowMs = windowMs;
    data.announcedAvg = choice.announcedAvg;
    data.announcedMax = choice.announcedMax;
    plot::FillFromTimeline(file.timeline, choice.selection, data);
    data.damagedMs = plot::DamagedTimes(file.timeline);
    data.announcedEndMs = file.announcedEndMs;
    data.dataEndMs = file.dataEndMs;
    return data;
}

plot::ViewData FramesPlotOf(const ViewedFile& file, const StreamChoice& choice, bool gops) {
    const plot::ViewKind kind = gops ? plot::ViewKind::Gops : plot::ViewKind::Frames;
    const std::string name = DisplayName(BaseName(file.path)).toStdString();
    for (const frames::StreamFrames& stream : file.frames) {
        // Without a selected substream, the first entry of the stream matches. With substream 1
        // selected, an entry that has no substream number is passed over.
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
    // Nothing matched, so the view holds no frames and says why in its text.
    plot::ViewData none;
    none.kind = kind;
    none.fileName = name;
    none.what = "no RealVideo frames in stream " + std::to_string(choice.selection.stream);
    return none;
}

// Runs a new model over the packets of all streams on each call, so other link speeds can be tried
// without reading the file again. The preroll is the argument, not the header's value in
// file.prerollMs.
BufferView BufferPlotOf(const ViewedFile& file, std::int64_t linkBps, std::int64_t prerollMs) {
    frames::BufferModel model(linkBps, prerollMs);
    model.KeepPoints();
    for (const plot::TimelinePacket& packet : file.timeline.packets) {
        model.Add(plot::HeadOfPacket(packet));
    }
    return {plot::BufferView(model, DisplayName(BaseName(file.path)).toStdString(), "."),
            model.Figures()};
}

std::optional<std::int32_t> TimeOfFinding(const ViewedFile& file,
                                          const integrity::Finding& finding) {
    if (!finding.offset) {
        return std::nullopt;
    }
    return plot::TimeAtOffset(file.timeline, *finding.offset);
}

} // namespace ui
