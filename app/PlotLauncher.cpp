// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-report without the libraries of the pictures and of the decoding. Every run but those
// that draw or decode starts without loading Qt Gui, Qt SVG, libavcodec, libswscale and the
// libraries they bring, whose loading and relocation would cost about a tenth of the analysis
// of a long file. --plot, --contact-sheet, --thumbnails and --decode run korvane-report-plot in
// place of this program: the same program with PlotCommand.cpp and the decoding, given the same
// arguments.
#include "app/PlotCommand.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

namespace {

char** g_arguments = nullptr; // as main received them, for the program that draws

// The folder of the running program, with a trailing slash; empty when it cannot be found.
std::string ProgramFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

// Runs korvane-report-plot with this program's arguments; returns only when it cannot.
int RunDrawingProgram(const char* option) {
    const std::string folder = ProgramFolder();
    if (folder.empty() || g_arguments == nullptr) {
        // Never a program of that name from the current folder.
        std::fprintf(stderr, "korvane-report: %s: cannot find the folder of this program\n",
                     option);
        return 1;
    }
    // Beside this program in the build; where the installation puts it, relative to this one.
    const std::string beside = folder + "korvane-report-plot";
    const std::string installed = folder + KORVANE_PLOT_PROGRAM;
    std::fflush(nullptr);
    ::execv(beside.c_str(), g_arguments);
    ::execv(installed.c_str(), g_arguments);
    const int error = errno;
    std::fprintf(stderr, "korvane-report: %s: cannot run %s: %s\n", option, installed.c_str(),
                 std::strerror(error));
    return 1;
}

} // namespace

std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv) {
    g_arguments = argv;
    return std::make_unique<QCoreApplication>(argc, argv);
}

int RunPlot(const PlotRequest& /*request*/) {
    return RunDrawingProgram("--plot");
}

std::optional<int> RunDecodingProgram() {
    return RunDrawingProgram("--decode");
}

int RunPictures(const PictureRequest& request) {
    return RunDrawingProgram(request.sheet ? "--contact-sheet" : "--thumbnails");
}

} // namespace cli
