// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/Options.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// korvane-report --plot: the bitrate picture of one file, as PNG or SVG. PlotCommand.cpp draws
// it, in korvane-report-plot; korvane-report itself has PlotLauncher.cpp, whose RunPlot runs
// korvane-report-plot with the arguments MakeReportApplication was given, so that korvane-report
// does not load the libraries of the pictures.
namespace cli {

// The application object of korvane-report. With --plot among the arguments it is a
// QGuiApplication on the offscreen platform, since the pictures need fonts but no display;
// otherwise the plain core application, as before.
std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv);

// The names are bytes, as the command line gave them.
struct PlotRequest {
    std::string output;             // --plot
    report::PlotSize size;          // --plot-size
    std::vector<std::string> files; // the positional arguments
    std::int16_t windowSeconds = 1;
    std::string decimalSeparator;
    report::PlotView view = report::PlotView::Windows; // --view
    std::optional<std::int64_t> linkBps;               // the buffer's, --link and --preroll
    std::optional<std::int64_t> prerollMs;
};

// Checks the picture's name and size and the count of files (the options refused the other modes
// already), analyses the file and writes the picture through a temporary file beside
// it. Returns the exit status: 0, 1 when the file or the picture fails (nothing is written),
// 2 for a usage error; the messages go to standard error.
int RunPlot(const PlotRequest& request);

// A run that decodes (--decode): korvane-report runs korvane-report-plot in its place, the
// program that links libavcodec, and returns only when it cannot, with the exit status;
// korvane-report-plot returns nothing and goes on with the run.
std::optional<int> RunDecodingProgram();

// korvane-report --contact-sheet OUT and --thumbnails DIR: pictures of one file's keyframes,
// drawn in korvane-report-plot (PictureCommand.cpp) as --plot is.
struct PictureRequest {
    bool sheet = true;              // --contact-sheet; else --thumbnails
    std::string output;             // the sheet's name, or the thumbnails' folder
    std::vector<std::string> files; // the positional arguments
    int pictures = 16;              // --pictures
    std::vector<std::int32_t> atMs; // --at: the keyframes nearest these times instead
    bool json = false;              // --format json: one line naming the thumbnails written
};

// Returns the exit status: 0; 1 when the file gives no pictures (no video, no decoder), a
// keyframe does not decode (what could be drawn is still written) or a picture cannot be
// written; 2 for a usage error.
int RunPictures(const PictureRequest& request);

} // namespace cli
