// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/JobLog.h"
#include "report/RecordOutput.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QCommandLineParser;

// korvane-report over a collection: lists of names, shards, the output file and the log of
// finished files that a run resumes from.
namespace report {

struct Options;

// --files-from, --null, --shard, --output, --joblog and --resume, for the parser.
QList<QCommandLineOption> CollectionOptions();
// Takes them into options; the usage error's message when they do not hold together.
QString TakeCollectionOptions(const QCommandLineParser& parser, Options& options);

// The names of a list (--files-from: a file, or standard input for "-"), read a block at a time,
// as SplitNameList splits them.
class NameList {
public:
    NameList() = default;
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    ~NameList();
    // False with the message when the list cannot be opened.
    bool Open(const std::string& path, bool nulSeparated, std::string& error);
    // The next name; false at the end of the list, or when it cannot be read any more (Error()
    // then says why).
    bool Next(std::string& name);
    const std::string& Error() const { return m_error; }

private:
    // Waits until the list can be read; false when the run is stopped meanwhile.
    bool Readable() const;

    std::string m_path;
    int m_fd = -1;
    char m_separator = '\n';
    std::string m_buffer;
    std::size_t m_at = 0; // where the next name begins in m_buffer
    bool m_end = false;
    std::string m_error;
};

// What a run writes to: its records and its job log, opened (cut to what the log names, for
// --resume), and the files the log names.
struct RunFiles {
    RecordOutput out;
    RecordOutput log; // open with --joblog
    JobLogContents done;
};
bool OpenRunFiles(const Options& options, RunFiles& files, std::string& error);

// The names of a list: one a line, or each ended by a NUL byte with nulSeparated, as bytes;
// empty names are passed over. The text of a list ends its last name, with or without a final
// separator.
std::vector<std::string> SplitNameList(std::string_view list, bool nulSeparated);

// The shard of a path, 0 to count - 1: a 64-bit FNV-1a hash of its bytes, mixed so that its
// high bits are as good as its low ones, scaled to count. Stable across runs, machines and
// versions: runs with K = 0 ... N - 1 cover a collection exactly once, and a file added to it
// moves no other file.
std::uint32_t ShardOf(std::string_view path, std::uint32_t count);

} // namespace report
