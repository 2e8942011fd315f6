// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as the job log that --resume goes on from: a log or an error naming its line,
// never more than its whole lines, and every file it names written again as a log line reads
// back the same.
#include "realmedia/Error.h"
#include "report/JobLog.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    report::JobLogContents contents;
    try {
        contents = report::ParseJobLog(log);
    } catch (const realmedia::Error&) {
        return 0;
    }
    // The whole lines alone: the rest is a line cut by a killed run.
    Check(contents.wholeBytes <= size);
    Check(contents.wholeBytes == 0 || log[contents.wholeBytes - 1] == '\n');
    Check(log.find('\n', contents.wholeBytes) == std::string_view::npos);
    Check(contents.wholeBytes > 0 || contents.files.empty());
    for (const auto& [path, logged] : contents.files) {
        const std::string line =
            report::JobLogLine(path, logged.stamp, logged.status, 0.5, contents.outputEnd);
        const report::JobLogContents again = report::ParseJobLog(line);
        Check(again.wholeBytes == line.size());
        Check(again.files.size() == 1);
        const auto found = again.files.find(path);
        Check(found != again.files.end());
        Check(found->second.stamp == logged.stamp && found->second.status == logged.status);
        Check(again.outputEnd == contents.outputEnd);
    }
    return 0;
}
