// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the tests run the independent tools (ffprobe, ffmpeg, mkvmerge, mkvinfo, mediaconch):
// through a shell, reading the standard output whole.
#include <cstdio>
#include <optional>
#include <string>

namespace testtools {

// The standard output of command; nothing when the shell cannot be started.
inline std::optional<std::string> CommandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    ::pclose(pipe);
    return out;
}

} // namespace testtools
