// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/CommandOutput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace repair_test {

// ffprobe's errors for a file, one set entry each: without the demuxer's address, with the
// file's name as FILE, and without its "Last message repeated" lines, whose count depends on the
// timing of its log. nullopt without ffprobe.
inline std::optional<std::set<std::string>> ProbeErrors(const std::filesystem::path& path) {
    static const bool present = std::system("ffprobe -version >/dev/null 2>&1") == 0;
    if (!present) {
        return std::nullopt;
    }
    std::string quoted = "'";
    for (const char c : path.string()) {
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    const std::string command = "ffprobe -v error " + quoted + " 2>&1";
    const std::string out = testtools::CommandOutput(command).value_or(std::string());
    std::set<std::string> errors;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Last message repeated") != std::string::npos) {
            continue;
        }
        line = line.substr(line.find(']') + 1);
        if (const std::size_t at = line.find(path.string()); at != std::string::npos) {
            line.replace(at, path.string().size(), "FILE");
        }
        errors.insert(line);
    }
    return errors;
}

} // namespace repair_test
