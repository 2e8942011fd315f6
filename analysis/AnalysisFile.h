// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// The texts of the main window that the analysis file is made of, as bytes.
struct AnalysisSnapshot {
    std::string path;       // Text1
    std::string report;     // Text2
    std::string windowSize; // Text3
    std::string ranges;     // Text4
    std::string rangeText;  // Text5
    std::string minBitrate; // LbMinBitrate
    std::string maxBitrate; // LbMaxBitrate
    std::string avgBitrate; // LbAvgBitrate
    std::vector<std::string> listLines;
};

// clip.rm and clip.rmvb give clip.Analyse.txt; a name without a dot gets ".Analyse.txt".
// An empty path is the invalid-argument error.
std::string AnalysisFileName(std::string_view path);

std::string AnalysisFileContent(const AnalysisSnapshot& snapshot);

// Writes through a temporary file in the same directory and renames it over fileName, so a
// failed write leaves the previous file, or none, and never a partial one.
void WriteFileReplacing(const std::string& fileName, std::string_view content);

// Name, content and write together; returns the name written.
std::string SaveAnalysis(const AnalysisSnapshot& snapshot);

} // namespace analysis
