// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Analysis.h"
#include "analysis/AnalysisFile.h"
#include "analysis/RangeDistribution.h"
#include "decode/FileDecode.h"
#include "frames/BufferModel.h"
#include "frames/FrameStats.h"
#include "integrity/Check.h"
#include "measure/FileMeasure.h"
#include "realmedia/Error.h"
#include "realmedia/Metadata.h"
#include "realmedia/RawAudio.h"
#include "realmedia/Records.h"
#include "remux/Remux.h"
#include "repair/Repair.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// The analysis as the main window would hold it after "Analyse": the numbers as the analysis
// gave them, and the texts of the analysis file.
struct AnalysisFigures {
    analysis::Analysis analysis;         // windows, minimum, maximum and average
    analysis::AnalysisSnapshot snapshot; // the texts of the analysis file (list lines: text only)
    std::optional<double> ranges;        // the number of ranges, when it is a number
    std::optional<analysis::PercentResult> percent;
    // The stream analysed: the video stream, else the first (its MIME type, when it is one the
    // header describes).
    std::int16_t stream = 0;
    std::optional<std::string> streamMime;
    // The packet walk: how far it went, against the count the header announces. Short when the
    // file is cut or damaged.
    std::int32_t packetsRead = 0;
    std::int32_t packetsDeclared = 0;
    std::uint64_t packetsEnd = 0; // the offset after the last packet walked
};

// The frames of the video streams and the buffer model, from the one packet walk.
struct FramesFigures {
    std::vector<frames::StreamFrames> streams;
    frames::BufferFigures buffer;
    std::uint64_t lanesLeftOut = 0; // streams and substreams whose frames are not assembled
};

// What reading one file gave. Every part is filled as far as the file allowed; a writer shows
// the parts its format has. A new mode adds its optional part here.
struct FileResult {
    std::string path;
    bool beginsWithRmf = true;
    std::optional<std::uint64_t> size;
    std::optional<realmedia::HeaderChunks> header;     // when the header report could be made
    std::vector<realmedia::MdprHeader> streams;        // JSON: every MDPR chunk, in file order
    std::optional<realmedia::FileTrailer> trailer;     // JSON: metadata section, ID3v1 tag
    std::optional<realmedia::RawAudioHeader> rawAudio; // JSON: a raw RealAudio file
    std::string headerReport;
    std::optional<AnalysisFigures> analysis;
    std::optional<measure::FileFigures> measured; // JSON: the file's packet walk
    std::optional<FramesFigures> frames;          // JSON, --frames, --gops, --playback
    std::string records;   // --frames, --gops: the records not yet handed to Options::streamRecords
    std::string savedName; // --save
    std::optional<integrity::CheckReport> check; // --check, and the original's for --repair
    std::optional<repair::RepairReport> repair;  // --repair
    std::optional<remux::RemuxReport> remux;     // --remux
    // --decode with --check or --repair: what decoding gave, of the file checked or the copy.
    std::optional<decode::FileDecodeResult> decode;
    bool decodedCopy = false; // --repair: the copy was decoded (its findings are the copy's)
    std::optional<realmedia::Error> error;
    // Lines for standard error beside the file's own: stale temporary files met in a folder the
    // file's output goes to.
    std::vector<std::string> notices;
};

} // namespace report
