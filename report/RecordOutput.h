// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/Output.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace report {

// Where the records of a run go: standard output, or the file of --output, in which each record
// is whole or not there at all: a write that fails part way is cut off again.
class RecordOutput {
public:
    RecordOutput() = default; // standard output
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;
    ~RecordOutput();

    // Opens path for the records: emptied, or with keep, cut to its first keep bytes (which it
    // must have) and appended to. False, with the message in error, when it cannot be.
    bool Open(const std::string& path, std::optional<std::uint64_t> keep, std::string& error);

    // Writes one record; false once a write failed, and from then on.
    bool Write(std::string_view record);
    // Makes what the file holds durable: the file, and the folder's entry of it, are synced
    // to the disk (nothing for standard output). False when that or a write failed.
    bool Sync();
    // Ends the output (syncs and closes the file, or closes standard output); false when that or
    // a write failed.
    bool Close();
    // For a run that stops: the --output file is cut back to its first end bytes (the records of
    // the files emitted whole), when it is a regular file. Standard output is left as it is.
    void CutBack(std::uint64_t end);

    // The bytes in the output so far: where the next record begins.
    std::uint64_t End() const { return m_end; }
    bool Failed() const;
    bool ReaderGone() const;
    // "korvane-report: cannot write the output: REASON\n", or with --output the file's name.
    std::string ErrorLine() const;

private:
    StandardOutput m_standard;
    int m_fd = -1; // the --output file, else -1
    std::string m_path;
    int m_error = 0;
    std::uint64_t m_end = 0;
};

} // namespace report
