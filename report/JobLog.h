// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace report {

// What a file was when it was read: its size and modification time (nanoseconds since the
// epoch); nothing when it could not be looked at.
struct FileStamp {
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> mtimeNs;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// One line of the job log, a JSON object:
//   {"file": NAME, ["file_bytes": BASE64,] "size": N, "mtime_ns": N, "status": N,
//    "seconds": S, "output_end": N}
// NAME as the JSON records write it; output_end is the size of the output once the file's record
// was whole in it, which is where a resumed run cuts the output.
std::string JobLogLine(const std::string& path, const FileStamp& stamp, int status, double seconds,
                       std::uint64_t outputEnd);

// The whole lines of a job log: the files they name with their stamps and statuses, the output
// size of the last one, and the length of the log up to its last whole line (the rest, a line
// cut by a killed run, is dropped). A line that is no job log line is an error.
struct LoggedFile {
    FileStamp stamp;
    int status = 0; // the exit status of a run of that file alone: 0, 1 (failed) or 3 (damaged)
};
struct JobLogContents {
    std::unordered_map<std::string, LoggedFile> files; // a file logged twice: its last line
    std::uint64_t outputEnd = 0;
    std::uint64_t wholeBytes = 0;
};
// Throws realmedia::Error naming the line when the log is not one. The log is written as a
// RecordOutput, each line whole or not at all.
JobLogContents ParseJobLog(std::string_view log);

} // namespace report
