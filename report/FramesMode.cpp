// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/FramesRecords.h"
#include "report/Modes.h"

#include "analysis/StopRequest.h"
#include "decode/FrameOutcomes.h"
#include "frames/FrameWalk.h"
#include "measure/FileMeasure.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/NumberText.h"
#include "realmedia/StreamLayouts.h"
#include "report/Decoding.h"

namespace report {

// Reads one file for the modes that look at video frames. RunFramesMode gathers the header and the
// stream descriptions, sets up a FrameWalk with the link and preroll that the two helpers choose,
// and sends the file's packets through it once; FinishFrames then moves the figures into the
// result. In the record modes a RecordWriter observes the walk, so it has to be attached before
// the measuring starts and flushed after the walk is finished.
std::int64_t BufferLinkBps(const Options& options, const FileResult& result) {
    if (options.linkBps) {
        return *options.linkBps;
    }
    return result.header ? std::max<std::int64_t>(result.header->prop.maxBitRate, 0) : 0;
}

// As for the link, an option wins even when it is 0; otherwise the header's value counts, with a
// negative one taken as 0, as is a missing header.
std::int64_t BufferPrerollMs(const Options& options, const FileResult& result) {
    if (options.prerollMs) {
        return *options.prerollMs;
    }
    return result.header ? std::max<std::int64_t>(result.header->prop.preroll, 0) : 0;
}

void FinishFrames(frames::FrameWalk& walk, FileResult& result) {
    // Braced initialisers are evaluated left to right, so Finish has run before the buffer's
    // figures are read.
    result.frames = FramesFigures{walk.Finish(), walk.Buffer().Figures()};
    const std::uint64_t left = walk.Frames().LanesLeftOut();
    result.frames->lanesLeftOut = left;
    if (left > 0) {
        result.notices.push_back(
            result.path + ": the frames of " +
            realmedia::DecimalText(static_cast<std::int64_t>(left)) +
            (left == 1 ? " substream are" : " substreams are") +
            " not assembled: only those of the first " +
            realmedia::DecimalText(static_cast<std::int64_t>(measure::kMeasuredSubstreams)) +
            " substreams of a multi-rate stream, and of " +
            realmedia::DecimalText(static_cast<std::int64_t>(frames::FileFrames::kMostLanes)) +
            " streams and substreams in a file, are");
    }
}

void RunFramesMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                   FileResult& result) {
    ReadHeaderPart(file, input, options, result);
    // Read here if the header part left none: the tables and the walk below are built from them.
    if (result.streams.empty()) {
        realmedia::FileReader reader(input, 1 << 16);
        result.streams = realmedia::ReadEveryMdpr(reader);
    }
    // Each multi-rate table decoded once, for the measurement and the frames.
    const realmedia::MultiRateTables tables = frames::LaneTables(result.streams);
    const std::vector<measure::MultiRateStream> multiRate =
        measure::MultiRateStreamsOf(result.streams, tables);
    frames::FrameWalk walk(result.streams, tables, BufferLinkBps(options, result),
                           BufferPrerollMs(options, result));
    std::optional<RecordWriter> records;
    // Filled before the walk, because each record looks up its frame's outcome at the moment the
    // frame ends.
    decode::FrameOutcomes decoded;
    if (options.mode == Mode::Frames && options.decode) {
        // Every frame decoded first, with its picture's sum, for the records below.
        TheDecoding().Frames(input, decoded);
    }
    if (options.mode == Mode::Frames || options.mode == Mode::Gops) {
        records.emplace(result.path, file.order, options, result.records);
        if (options.mode == Mode::Frames && options.decode) {
            records->SetDecoded(&decoded);
        }
        walk.Frames().SetObserver(&*records);
        walk.WithoutBuffer(); // the records have no use for it
    }
    // The streams' own figures are not written: no windows, only the walk.
    measure::MeasureFile(input, 0, multiRate, &analysis::StopFlag(), &walk);
    FinishFrames(walk, result);
    if (records) {
        records->Flush();
    }
}

} // namespace report
