// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as the JSON lines that --summarize sums up: each line is a record, a double
// or no record, and the summary's counts hold together. The lines are read in place with the
// parser's margin after them, as --summarize reads them, and from a copy.
#include "summary/CollectionSummary.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes with the parser's margin after them, so that lines may be read in place.
    std::vector<char> buffer(size + simdjson::SIMDJSON_PADDING, '\0');
    if (size > 0) {
        std::memcpy(buffer.data(), data, size);
    }
    summary::Summarizer summarizer;
    std::uint64_t lines = 0;
    std::uint64_t refused = 0;
    std::size_t from = 0;
    bool inPlace = true;
    while (from < size) {
        const void* feed = std::memchr(buffer.data() + from, '\n', size - from);
        const std::size_t to =
            feed == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const char*>(feed) - buffer.data());
        if (to > from) {
            ++lines;
            const std::string_view line(buffer.data() + from, to - from);
            // Every other line from a copy (no margin given), as a short read would.
            refused += summarizer.AddLine(line, inPlace ? buffer.size() - from : 0) ? 0U : 1U;
            inPlace = !inPlace;
        }
        from = to + 1;
    }
    const summary::Summary s = summarizer.Result();
    Check(s.unreadable == refused);
    Check(s.files + s.doubles + s.unreadable == lines);
    Check(s.failed <= s.files);
    Check(s.ok + s.warnings + s.damaged + s.unchecked == s.files);
    Check(s.damagedFiles.size() <= std::min<std::uint64_t>(s.damaged, summary::kListedDamaged));
    Check(s.bitrate.count <= s.files);
    for (const summary::OutlierList* list : {&s.bitrateOff, &s.durationOff, &s.peaks, &s.stalls}) {
        Check(list->listed.size() <=
              std::min<std::uint64_t>(list->count, summary::kListedOutliers));
    }
    if (s.bitrate.count > 0) {
        Check(s.bitrate.min <= s.bitrate.p10 && s.bitrate.p10 <= s.bitrate.p50 &&
              s.bitrate.p50 <= s.bitrate.p90 && s.bitrate.p90 <= s.bitrate.p99 &&
              s.bitrate.p99 <= s.bitrate.max);
    }
    return 0;
}
