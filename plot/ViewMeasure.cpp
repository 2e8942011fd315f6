// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/ViewMeasure.h"

#include "frames/FrameWalk.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/NumberText.h"
#include "realmedia/ReadHeader.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <limits>

namespace plot {

namespace {

// Turns one measuring pass over a RealMedia file into the data of a picture: bars for the frames
// or GOPs of one stream, or a line of the player's buffer with its stalls. MeasureView settles
// link rate and preroll, lets a frame walk collect from the packets, then hands the result to
// BufferView or StreamView. Times in a stream's picture count from its first frame, so
// AddFileMarks must be given that same first time for its marks to line up with the bars.
Shade ShadeOf(frames::PictureType type) {
    switch (type) {
    case frames::PictureType::I:
        return Shade::I;
    case frames::PictureType::P:
        return Shade::P;
    case frames::PictureType::B:
        return Shade::B;
    case frames::PictureType::Unknown:
        break;
    }
    return Shade::Unknown;
}

// One decimal, with ties going to the even digit: 250 ms is 0.25 and becomes 0.2 s.
std::string Seconds(std::int64_t ms, std::string_view separator) {
    return realmedia::DoubleText(realmedia::RoundHalfEven(static_cast<double>(ms) / 1000, 1),
                                 separator) +
           " s";
}

std::string Kbit(std::int64_t bps, std::string_view separator) {
    return realmedia::DoubleText(realmedia::RoundHalfEven(static_cast<double>(bps) / 1000, 1),
                                 separator) +
           " kbit/s";
}

// The time from firstMs to ms: two timestamps far apart (one of 2^31 or more as the file stores
// it, which reads as negative, and a positive one) are more than a 32-bit number apart.
double Since(std::int32_t ms, std::int32_t firstMs) {
    return static_cast<double>(static_cast<std::int64_t>(ms) - firstMs);
}

// On the int32 time of a span: a time past it is at its end.
std::int32_t SpanTime(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        ms, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::string StreamName(const frames::StreamFrames& s) {
    std::string name = "stream " + realmedia::DecimalText(s.stream);
    // Tests whether a substream is present, not its value: stream 1 with substream 0 is "stream
    // 1:0".
    if (s.substream) {
        name += ":" + realmedia::DecimalText(*s.substream);
    }
    return name;
}

} // namespace

ViewData MeasureView(const realmedia::Input& input, std::string fileName, ViewKind kind,
                     std::optional<std::int64_t> linkBps, std::optional<std::int64_t> prerollMs,
                     std::string_view decimalSeparator) {
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(input);
    realmedia::FileReader reader(input, 1 << 16);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(reader);
    // Each multi-rate table decoded once, for the measurement and the frames.
    const realmedia::MultiRateTables tables = frames::LaneTables(streams);
    const std::vector<measure::MultiRateStream> multiRate =
        measure::MultiRateStreamsOf(streams, tables);
    // A rate the caller gives is used as it is, even 0. Only the header's own figure is raised to
    // 0 when negative, as a stored value of 2^31 or more reads in a signed 32-bit field. The
    // preroll follows the same rule.
    const std::int64_t rate = linkBps.value_or(std::max<std::int64_t>(chunks.prop.maxBitRate, 0));
    const std::int64_t preroll = prerollMs.value_or(std::max<std::int64_t>(chunks.prop.preroll, 0));
    frames::FrameWalk walk(streams, tables, rate, preroll, kind != ViewKind::Buffer);
    // Must come before the measurement: BufferView draws its line from the points kept while the
    // packets pass.
    if (kind == ViewKind::Buffer) {
        walk.Buffer().KeepPoints();
    }
    // The measurement drives the walk through this pointer; its own result is not used. Finish may
    // only follow once the packets have gone through.
    measure::MeasureFile(input, 0, multiRate, nullptr, &walk);
    const std::vector<frames::StreamFrames> video = walk.Finish();

    // Returns ahead of the search for video, so a file without video frames still gets its buffer
    // picture.
    if (kind == ViewKind::Buffer) {
        return BufferView(walk.Buffer(), std::move(fileName), decimalSeparator);
    }
    // Streams without a single frame are passed over, so the one drawn need not be the first in
    // the list.
    const auto chosen =
        std::find_if(video.begin(), video.end(), [](const auto& s) { return s.count > 0; });
    if (chosen == video.end()) {
        throw realmedia::Error(realmedia::ErrorKind::InvalidArgument,
                               "no RealVideo frames to draw");
    }
    return StreamView(*chosen, kind, std::move(fileName), decimalSeparator);
}

ViewData BufferView(const frames::BufferModel& buffer, std::string fileName,
                    std::string_view decimalSeparator) {
    ViewData data;
    data.kind = ViewKind::Buffer;
    data.fileName = std::move(fileName);
    data.decimalSeparator = std::string(decimalSeparator);
    const frames::BufferFigures f = buffer.Figures();
    data.what = "the player's buffer at " + Kbit(f.linkBps, decimalSeparator) + " after " +
                Seconds(f.prerollMs, decimalSeparator) + " of preroll";
    data.valueLabel = "kB ahead";
    // The points stay in bytes; the scale goes with the kB label, 1000 bytes to the kB.
    data.valueScale = 1000;
    for (const frames::BufferPoint& p : buffer.Points()) {
        data.line.push_back({p.playMs, p.leadBytes});
        if (p.stalled) {
            data.stallsMs.push_back(p.playMs);
        }
    }
    // Without a needed preroll there is nothing to say about stalls either. An absent stall count
    // reads as "no stall", and a count above 0 requires stallMs to be set too.
    if (f.prerollNeededMs) {
        data.note = "needs " + Seconds(*f.prerollNeededMs, decimalSeparator) + " of preroll at " +
                    Kbit(f.linkBps, decimalSeparator);
        if (f.stalls && *f.stalls > 0) {
            data.note += "; stalls " + realmedia::DecimalText(*f.stalls) + " times for " +
                         Seconds(*f.stallMs, decimalSeparator);
        } else {
            data.note += "; no stall";
        }
    } else {
        data.note = "no link rate: give --link";
    }
    return data;
}

ViewData StreamView(const frames::StreamFrames& s, ViewKind kind, std::string fileName,
                    std::string_view decimalSeparator) {
    ViewData data;
    data.kind = kind;
    data.fileName = std::move(fileName);
    data.decimalSeparator = std::string(decimalSeparator);
    // Without a frame rate the step is 40 ms, that of 25 frames a second (1000 / 25).
    const double step = s.fps ? 1000 / *s.fps : 40; // each frame's bar lasts one mean frame step
    if (kind == ViewKind::Frames) {
        data.what = "frames of " + StreamName(s);
        data.valueLabel = "bytes";
        for (const frames::Frame& f : s.frames) {
            const double start = Since(f.timestampMs, s.firstMs);
            // The bar's end comes from the mean step, not from the next timestamp, so unevenly
            // timed frames leave gaps or overlap. With a first frame at 2000 ms and a 40 ms step,
            // a frame at 2080 ms spans 80 to 120.
            data.bars.push_back(
                {start, start + step, static_cast<double>(f.bytes), ShadeOf(f.type)});
        }
        for (const frames::Gop& gop : s.gopList) {
            data.marksMs.push_back(Since(gop.startMs, s.firstMs));
        }
        return data;
    }
    data.what = "GOP bitrates of " + StreamName(s);
    data.valueLabel = "kbit/s";
    data.valueScale = 1000;
    for (const frames::Gop& gop : s.gopList) {
        const double start = Since(gop.startMs, s.firstMs);
        // A GOP without a bitrate keeps its place in time as a bar of height 0.
        data.bars.push_back(
            {start, start + static_cast<double>(gop.ms), gop.bitrate.value_or(0), Shade::Gop});
    }
    return data;
}

void AddFileMarks(ViewData& data, const std::vector<TimeSpan>& damagedMs,
                  std::int64_t announcedEndMs, std::int32_t firstMs) {
    for (const TimeSpan& span : damagedMs) {
        // Widened to 64 bits before subtracting, then clamped: a begin of 2,000,000,000 with
        // firstMs at -1,000,000,000 gives 3,000,000,000, held at 2,147,483,647.
        data.damagedMs.push_back({SpanTime(std::int64_t{span.beginMs} - firstMs),
                                  SpanTime(std::int64_t{span.endMs} - firstMs)});
    }
    // An end of 0 or less leaves the picture's field untouched. Otherwise it is shifted like the
    // spans but not clamped: 60,000 with firstMs at 1,500 gives 58,500.
    if (announcedEndMs > 0) {
        data.announcedEndMs = static_cast<double>(announcedEndMs - firstMs);
    }
}

} // namespace plot
