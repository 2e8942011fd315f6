// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the built korvane-report as a user would, through a shell, and writes the files it reads.
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace apptest {

using rmwriter::RmBuilder;

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs program in dir with the arguments given (already quoted where needed), in the locale
// given and without a display, as a script on a server would.
inline ToolRun RunProgram(const rmwriter::TempDir& dir, const std::string& program,
                          const std::string& arguments, const std::string& locale = "C.UTF-8") {
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command =
        "cd " + Quoted(dir.Path().string()) +
        " && env -u LANG -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=" + locale + " " +
        Quoted(program) + " " + arguments + " 2>" + Quoted(errPath);
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, got);
    }
    const int wait = ::pclose(pipe);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.err = rmwriter::ReadFileBytes(errPath);
    return run;
}

// korvane-report, run as RunProgram runs a program.
inline ToolRun RunTool(const rmwriter::TempDir& dir, const std::string& arguments,
                       const std::string& locale = "C.UTF-8") {
    return RunProgram(dir, KORVANE_REPORT_EXE, arguments, locale);
}

inline RmBuilder VideoFile() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.cont->title = "Demo";
    b.streams[1].typeSpecific = rmwriter::VideoBlock(1280, 720, 12, 128);
    return b;
}

inline int LineCount(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += (c == '\n') ? 1 : 0;
    }
    return lines;
}

// One 1000-byte video packet per frame every 40 ms, with the audio stream's packets between.
inline RmBuilder PacketFile(std::int32_t lastTimestamp) {
    RmBuilder b = VideoFile();
    for (std::int32_t t = 0; t <= lastTimestamp; t += 40) {
        b.packets.push_back({1, t, 988, std::nullopt, 0, std::nullopt});
        b.packets.push_back({0, t + 5, 288, std::nullopt, 0, std::nullopt});
    }
    return b;
}

} // namespace apptest
