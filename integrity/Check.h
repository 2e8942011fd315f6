// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Is a RealMedia file whole? One walk over its chunks and packet heads gives a verdict and the
// findings behind it. The codes and their rules are listed in docs/check.md.
namespace integrity {

enum class Severity { Info, Warning, Error };
enum class Verdict { Ok, Warnings, Damaged };

// "info", "warning", "error"; "ok", "warnings", "damaged".
std::string_view SeverityName(Severity severity);
std::string_view VerdictName(Verdict verdict);

struct Finding {
    std::string code; // stable, e.g. "truncated"
    Severity severity = Severity::Info;
    std::optional<std::uint64_t> offset; // 0-based byte offset where it applies
    std::string message;                 // one line for people
};

struct CheckReport {
    Verdict verdict = Verdict::Ok; // damaged: an error; warnings: a warning; else ok
    std::vector<Finding> findings;
    std::int64_t packetsFound = 0;    // complete packets with a sound head
    std::int64_t packetsDeclared = 0; // the DATA chunk's count, else the properties chunk's
    // The timestamp of the last complete packet before the first damage, or of the last packet.
    std::int64_t playableMs = 0;
};

// Checks the file at path. Every fault of the file's content is a finding; only a file that
// cannot be opened or read at all is the file error (realmedia::Error).
CheckReport CheckFile(const std::string& path);

} // namespace integrity
