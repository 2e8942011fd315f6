// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frames/BufferModel.h"
#include "frames/FrameStats.h"
#include "integrity/Check.h"
#include "plot/PlotGeometry.h"
#include "plot/PlotTimeline.h"
#include "plot/PlotViews.h"
#include "report/FileResult.h"
#include "ui/common/Records.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the inspector knows of one file after one read: the header record, the check's verdict
// and findings, and the timeline of its packets, from which every stream's picture is drawn.
namespace ui {

// A stream, or a substream of a multi-rate stream, the stream box offers.
struct StreamChoice {
    QString label;
    plot::StreamSelection selection;
    MediaKind kind = MediaKind::Other;
    std::int32_t announcedAvg = 0;
    std::int32_t announcedMax = 0;
};

struct ViewedFile {
    std::string path; // bytes
    std::uint64_t size = 0;
    report::FileResult header; // korvane-report --header's reading of the file
    std::string headerError;   // why the header cannot be read, else ""
    bool realMedia = true;     // false: the file is no RealMedia; nothing is drawn
    std::optional<integrity::CheckReport> check;
    std::string checkError; // the file cannot be read at all, else ""
    plot::Timeline timeline;
    std::vector<StreamChoice> streams;
    std::size_t firstChoice = 0; // the video stream, else the first
    std::int32_t announcedEndMs = 0;
    std::int32_t prerollMs = 0; // the header's
    std::int32_t dataEndMs = 0; // the latest timestamp of the packets read
    // Every frame and GOP of each RealVideo stream and substream.
    std::vector<frames::StreamFrames> frames;
    bool cancelled = false;
};

// Reads and checks the file at path in one walk of its packets, which gives the check, the
// timeline and the frames. Runs on any thread; stop ends the walk at the next packet (the result
// is then cancelled), reached follows the walk's offset in the file, and headerRead, when given,
// gets the header as soon as it is read, before the walk.
ViewedFile Inspect(const std::string& path, const std::atomic<int>& stop,
                   std::atomic<std::uint64_t>& reached,
                   const std::function<void(const report::FileResult&)>& headerRead = {});

// The picture of a choice of the file, windows of windowMs, with its damaged stretches and the
// announced end.
plot::PlotData PlotOf(const ViewedFile& file, const StreamChoice& choice, std::int32_t windowMs);

// The picture of the frames of a choice by picture type, or with gops of its GOPs' bitrates, as
// korvane-report --plot --view draws them; no bar for a stream without frames.
plot::ViewData FramesPlotOf(const ViewedFile& file, const StreamChoice& choice, bool gops);

// The player's buffer fed over a link of linkBps after a preroll of prerollMs: what it holds
// ahead of the playing position over time, and its figures.
struct BufferView {
    plot::ViewData data;
    frames::BufferFigures figures;
};
BufferView BufferPlotOf(const ViewedFile& file, std::int64_t linkBps, std::int64_t prerollMs);

// When the finding at offset happened, by the timeline; nullopt without an offset or packets.
std::optional<std::int32_t> TimeOfFinding(const ViewedFile& file,
                                          const integrity::Finding& finding);

} // namespace ui
