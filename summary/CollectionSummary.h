// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The summary of a collection: what the JSON lines of korvane-report's runs over it (any number
// of runs, shards and resumed runs) say together. Its memory grows with the files it lists
// (up to a bound) and by 16 bytes or less a record for telling doubles, never with the records
// themselves.
namespace summary {

// A file as the records name it: "file", and "file_bytes" when its name is no UTF-8.
struct FileName {
    std::string file;
    std::string fileBytes; // base64, empty when the name is UTF-8
    // clang-tidy 14 reads the literal 0 that a defaulted <=> is compared with as a null pointer.
    auto operator<=>(const FileName&) const = default; // NOLINT(modernize-use-nullptr)
};

// An outlier: the file, its figure and the figure it was held against.
struct Outlier {
    FileName name;
    double value = 0;    // measured: bitrate (bits/s), duration (ms), peak (bits/s), stalls
    double against = 0;  // announced bitrate, announced duration, average bitrate, stall ms
    double distance = 0; // how far off it is: the order of the listing, farthest first
    bool operator==(const Outlier& other) const {
        return name == other.name && value == other.value && against == other.against;
    }
};

// The listings are bounded, so that a collection where every file is odd (a producer that
// announced a wrong rate for all) costs no memory per file: the outliers farthest off, the
// damaged files first by name; the counts are of all of them. Both choices depend on the files
// alone, never on the order of the records.
inline constexpr std::size_t kListedOutliers = 100;
inline constexpr std::size_t kListedDamaged = 1000;

struct OutlierList {
    std::uint64_t count = 0;
    std::vector<Outlier> listed; // farthest first, then by name
};

// The spread of the files' measured bitrates (every stream's payload over the file's span,
// summed): exact minimum and maximum, percentiles to 1 %.
struct Spread {
    std::uint64_t count = 0;
    double min = 0;
    double max = 0;
    double p10 = 0;
    double p50 = 0;
    double p90 = 0;
    double p99 = 0;
};

// When a file is an outlier.
inline constexpr double kBitrateRatio = 1.5;  // measured and announced bitrate this far apart
inline constexpr double kDurationShare = 0.1; // measured and announced duration 10 % apart...
inline constexpr double kDurationMs = 1000;   // ...and at least 1 s
inline constexpr double kPeakRatio = 3;       // the analysed stream's peak over its average

struct Summary {
    std::uint64_t files = 0;      // records, each file once
    std::uint64_t doubles = 0;    // records of a file already counted, dropped
    std::uint64_t unreadable = 0; // lines that are no record
    std::uint64_t failed = 0;     // records with an error
    std::uint64_t durationMs = 0; // announced durations, summed
    std::uint64_t bytes = 0;      // file sizes, summed
    std::uint64_t ok = 0, warnings = 0, damaged = 0, unchecked = 0; // check verdicts
    std::vector<FileName> damagedFiles;                             // sorted
    std::map<std::string, std::uint64_t> codecs;     // files with a stream of that codec
    std::map<std::string, std::uint64_t> frameSizes; // files with a video stream "WxH"
    std::map<std::string, std::uint64_t> producers;  // "" for none
    Spread bitrate;
    OutlierList bitrateOff;  // measured bitrate far from the announced one
    OutlierList durationOff; // measured duration far from the announced one
    OutlierList peaks;       // peak far above the average
    OutlierList stalls;      // stalls at its own announced rate and preroll
};

class Summarizer {
public:
    Summarizer();
    ~Summarizer();
    Summarizer(const Summarizer&) = delete;
    Summarizer& operator=(const Summarizer&) = delete;

    // Reads one JSON line, without its line feed; false when it is no record (counted in
    // unreadable). readable: the bytes that may be read from line.data() on; with 64 or more
    // past the line the parser reads it in place, else from a copy.
    bool AddLine(std::string_view line, std::size_t readable = 0);
    // The summary so far, its lists sorted.
    Summary Result() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace summary
