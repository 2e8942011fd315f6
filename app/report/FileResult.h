// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/AnalysisFile.h"
#include "analysis/RangeDistribution.h"
#include "integrity/Check.h"
#include "measure/StreamMeasure.h"
#include "realmedia/Error.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// One listed window: the list line and the numbers it shows.
struct WindowFigures {
    std::int32_t endMs = 0;
    std::int32_t bitrate = 0; // the list line's item data
    std::int32_t frames = 0;
};

// The analysis as the main window would hold it after "Analyse", texts and numbers.
struct AnalysisFigures {
    std::int16_t windowSeconds = 0;
    analysis::AnalysisSnapshot snapshot; // the texts of the analysis file (list lines: text only)
    std::vector<WindowFigures> windows;
    bool scanned = false; // false: skipped, the announced video bitrate being 0
    std::optional<std::int32_t> minBitrate;
    std::optional<std::int32_t> maxBitrate;
    std::optional<analysis::PercentResult> percent;
};

// What reading one file gave. Every part is filled as far as the file allowed; a writer shows
// the parts its format has. A new mode adds its optional part here.
struct FileResult {
    std::string path;
    bool beginsWithRmf = true;
    std::optional<std::uint64_t> size;
    std::optional<realmedia::HeaderChunks> header; // when the header report could be made
    std::string headerReport;
    std::optional<AnalysisFigures> analysis;
    std::optional<std::vector<measure::StreamFigures>> measured;
    std::string savedName;                       // --save
    std::optional<integrity::CheckReport> check; // --check
    std::optional<realmedia::Error> error;
};

} // namespace report
