// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/SummaryMode.h"

#include "realmedia/NameText.h"
#include "realmedia/NumberText.h"
#include "report/Output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <simdjson.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace report {

namespace {

// Merges JSON record lines from several inputs into one report on the collection. RunSummary hands
// a single Summarizer to ReadLines for each path it can open, so the figures cover the inputs
// together, and takes its Result once after the last path. SummaryText or SummaryJson then turns
// that Summary into the complete output, which is written in one go. An input that fails, or that
// holds lines which are no record, is named on standard error and changes the exit status, but the
// lines that could be read still count.
constexpr std::size_t kChunk = 1 << 22;

// Reads the JSON lines of fd into summarizer; false with the message when reading fails. The
// lines are parsed where they lie in the buffer, which keeps the parser's margin after them.
bool ReadLines(int fd, summary::Summarizer& summarizer, std::uint64_t& unreadable,
               std::string& error) {
    // Reads stop short of the last SIMDJSON_PADDING bytes, because simdjson may load bytes beyond
    // the end of the text it parses and those must still belong to the buffer.
    std::vector<char> buffer(kChunk + simdjson::SIMDJSON_PADDING);
    std::size_t begin = 0; // the first byte not yet given to the summarizer
    std::size_t end = 0;   // the end of the bytes read
    // An empty line is skipped without counting as unreadable. The second argument of AddLine is
    // the room from the line's start to the buffer's end, margin included.
    const auto give = [&](std::size_t from, std::size_t to) {
        if (to > from && !summarizer.AddLine(std::string_view(buffer.data() + from, to - from),
                                             buffer.size() - from)) {
            ++unreadable;
        }
    };
    while (true) {
        const std::size_t room = buffer.size() - simdjson::SIMDJSON_PADDING - end;
        // The buffer is full up to its margin. Moving the unfinished line to the front frees the
        // space of the lines already given; when that line starts at 0 nothing can be freed, so
        // the buffer doubles. Moving only when full keeps the copying rare.
        if (room == 0) {
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            } else {
                buffer.resize(buffer.size() * 2); // a line longer than the buffer
            }
            continue;
        }
        const ssize_t got = ::read(fd, buffer.data() + end, room);
        // A signal arrived before any byte did; that is no failure, so the read is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            give(begin, end); // a last line without its line feed
            return true;
        }
        // Bytes before this point were searched when they arrived and held no further line feed,
        // so only the new ones are searched. A line spread over many reads is thus scanned once.
        const std::size_t scanned = end;
        end += static_cast<std::size_t>(got);
        for (const char* at = buffer.data() + scanned;;) {
            const auto* feed = static_cast<const char*>(
                std::memchr(at, '\n', static_cast<std::size_t>(buffer.data() + end - at)));
            if (feed == nullptr) {
                break;
            }
            const auto stop = static_cast<std::size_t>(feed - buffer.data());
            give(begin, stop);
            begin = stop + 1;
            at = feed + 1;
        }
    }
}

// DecimalText takes a signed number, so the value has to stay below 2^63 to print as itself.
std::string Integer(std::uint64_t value) {
    return realmedia::DecimalText(static_cast<std::int64_t>(value));
}

// Clamps below at 0 before the conversion to unsigned; a NaN also becomes 0, since std::max keeps
// its first argument when the comparison is false. Halves round up: 2.5 gives 3.
std::string Rounded(double value) {
    return Integer(static_cast<std::uint64_t>(std::llround(std::max(0.0, value))));
}

// Hours are not wrapped into days: 3723004 gives 1:02:03.004, and 90000000 gives 25:00:00.000.
std::string Clock(std::uint64_t ms) {
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

// Each result starts with a space because the labels end at their colon. With none as "?", the
// counts {"": 2, "cook": 5} give " ? 2, cook 5"; an empty map gives " none".
std::string Counts(const std::map<std::string, std::uint64_t>& counts, const char* none) {
    std::string line;
    for (const auto& [name, count] : counts) {
        line += (line.empty() ? " " : ", ") + (name.empty() ? std::string(none) : name) + " " +
                Integer(count);
    }
    return line.empty() ? " none" : line;
}

// QJsonValue has no constructor for an unsigned 64-bit number; the cast selects the one for
// qint64.
QJsonValue Count(std::uint64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// The file_bytes member appears only when fileBytes holds something, so a reader of the JSON has
// to treat it as optional.
QJsonObject Name(const summary::FileName& name) {
    QJsonObject object{{"file", QString::fromStdString(name.file)}};
    if (!name.fileBytes.empty()) {
        object["file_bytes"] = QString::fromStdString(name.fileBytes);
    }
    return object;
}

QJsonObject CountObject(const std::map<std::string, std::uint64_t>& counts) {
    QJsonObject object;
    for (const auto& [name, count] : counts) {
        object[QString::fromStdString(name)] = Count(count);
    }
    return object;
}

// The two key names come from the caller, as each kind of outlier measures something else. The
// count covers all outliers found and can exceed the length of listed.
QJsonObject Outliers(const summary::OutlierList& list, const char* value, const char* against) {
    QJsonArray array;
    for (const summary::Outlier& outlier : list.listed) {
        QJsonObject object = Name(outlier.name);
        object[value] = static_cast<qint64>(std::llround(outlier.value));
        object[against] = static_cast<qint64>(std::llround(outlier.against));
        array.append(object);
    }
    return QJsonObject{{"count", Count(list.count)}, {"listed", array}};
}

} // namespace

std::string SummaryText(const summary::Summary& s) {
    const auto name = [](const summary::FileName& n) { return realmedia::ShownName(n.file); };
    std::string text = "files: " + Integer(s.files);
    if (s.doubles > 0) {
        text += " (" + Integer(s.doubles) + " doubles dropped)";
    }
    text += "\nfailed: " + Integer(s.failed) + "\nduration: " + Clock(s.durationMs) +
            " (announced, summed)\nbytes: " + Integer(s.bytes) + "\nverdicts: " + Integer(s.ok) +
            " ok, " + Integer(s.warnings) + " warnings, " + Integer(s.damaged) + " damaged, " +
            Integer(s.unchecked) + " not checked\n";
    for (const summary::FileName& damaged : s.damagedFiles) {
        text += "  damaged: " + name(damaged) + "\n";
    }
    // The list of names can be shorter than the count; with 3 names for 5 damaged files this adds
    // "(and 2 more)".
    if (s.damagedFiles.size() < s.damaged) {
        text += "  (and " + Integer(s.damaged - s.damagedFiles.size()) + " more)\n";
    }
    text += "codecs:" + Counts(s.codecs, "?") + "\nframe sizes:" + Counts(s.frameSizes, "?") +
            "\nproducers:" + Counts(s.producers, "(none)") + "\n";
    const summary::Spread& b = s.bitrate;
    // Without a measured file the percentiles have nothing behind them, so a sentence replaces the
    // figures.
    if (b.count == 0) {
        text += "measured bitrate: no file measured\n";
    } else {
        text += "measured bitrate (bits/s) of " + Integer(b.count) + " files: min " +
                Rounded(b.min) + ", 10% " + Rounded(b.p10) + ", median " + Rounded(b.p50) +
                ", 90% " + Rounded(b.p90) + ", 99% " + Rounded(b.p99) + ", max " + Rounded(b.max) +
                "\n";
    }
    // Appends one kind of outlier to text: the count on its own line, then an indented line for
    // each listed file, then how many were left out. A kind without outliers still gets its line
    // with 0.
    const auto list = [&](const summary::OutlierList& outliers, const char* what, const char* value,
                          const char* against) {
        text += what + std::string(": ") + Integer(outliers.count) + "\n";
        for (const summary::Outlier& o : outliers.listed) {
            text += "  " + name(o.name) + ": " + value + " " + Rounded(o.value) + ", " + against +
                    " " + Rounded(o.against) + "\n";
        }
        if (outliers.listed.size() < outliers.count) {
            text +=
                "  (and " + Integer(outliers.count - outliers.listed.size()) + " nearer ones)\n";
        }
    };
    list(s.bitrateOff, "measured bitrate far from the announced one", "measured", "announced");
    list(s.durationOff, "measured duration far from the announced one", "measured ms",
         "announced ms");
    list(s.peaks, "peak far above the average", "peak", "average");
    list(s.stalls, "stalls at the announced rate and preroll", "stalls", "stall ms");
    if (s.unreadable > 0) {
        text += "lines that are no record: " + Integer(s.unreadable) + "\n";
    }
    return text;
}

std::string SummaryJson(const summary::Summary& s) {
    QJsonArray damaged;
    for (const summary::FileName& name : s.damagedFiles) {
        damaged.append(Name(name));
    }
    const summary::Spread& b = s.bitrate;
    // Null rather than zeros tells a reader that no bitrate was measured. The object's files
    // member is the number of files measured, which can differ from the top-level files.
    const QJsonValue spread = b.count == 0 ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(QJsonObject{{"files", Count(b.count)},
                                                                    {"min", std::llround(b.min)},
                                                                    {"p10", std::llround(b.p10)},
                                                                    {"p50", std::llround(b.p50)},
                                                                    {"p90", std::llround(b.p90)},
                                                                    {"p99", std::llround(b.p99)},
                                                                    {"max", std::llround(b.max)}});
    const QJsonObject object{
        {"schema", "korvane-summary/1"},
        {"files", Count(s.files)},
        {"doubles", Count(s.doubles)},
        {"unreadable_lines", Count(s.unreadable)},
        {"failed", Count(s.failed)},
        {"duration_ms", Count(s.durationMs)},
        {"bytes", Count(s.bytes)},
        {"verdicts", QJsonObject{{"ok", Count(s.ok)},
                                 {"warnings", Count(s.warnings)},
                                 {"damaged", Count(s.damaged)},
                                 {"not_checked", Count(s.unchecked)}}},
        {"damaged", damaged},
        {"codecs", CountObject(s.codecs)},
        {"frame_sizes", CountObject(s.frameSizes)},
        {"producers", CountObject(s.producers)},
        {"bitrate", spread},
        {"outliers",
         QJsonObject{{"bitrate", Outliers(s.bitrateOff, "measured", "announced")},
                     {"duration", Outliers(s.durationOff, "measured_ms", "announced_ms")},
                     {"peak", Outliers(s.peaks, "peak", "average")},
                     {"stalls", Outliers(s.stalls, "stalls", "stall_ms")}}},
    };
    // The compact form holds no line breaks, so the appended one makes the object exactly one
    // line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

int RunSummary(const Options& options) {
    summary::Summarizer summarizer;
    int status = kExitAllRead;
    for (const std::string& path : options.paths) {
        // O_CLOEXEC keeps the descriptor out of any program started meanwhile. Standard input is
        // not opened here, and so is not closed below either.
        const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string error;
        std::uint64_t unreadable = 0;
        if (fd < 0) {
            error = std::strerror(errno);
        } else {
            // The returned bool is not needed, because a failed read leaves its message in error.
            // Lines given to the summarizer before the failure stay in the summary.
            ReadLines(fd, summarizer, unreadable, error);
            if (fd != STDIN_FILENO) {
                ::close(fd);
            }
        }
        // A read failure takes precedence: the count of unreadable lines in that input is then not
        // reported on standard error. In both cases the loop goes on to the next path.
        if (!error.empty()) {
            std::fputs(OutputLine("korvane-report: " + realmedia::ShownName(path) +
                                      ": cannot read: " + error,
                                  options.stderrTerminal)
                           .c_str(),
                       stderr);
            status = kExitSomeFailed;
        } else if (unreadable > 0) {
            std::fputs(OutputLine("korvane-report: " + realmedia::ShownName(path) + ": " +
                                      Integer(unreadable) +
                                      " lines are no JSON record of korvane-report",
                                  options.stderrTerminal)
                           .c_str(),
                       stderr);
            status = kExitSomeFailed;
        }
    }
    const summary::Summary result = summarizer.Result();
    StandardOutput out;
    // Close is checked as well as Write, and a failure of either overrides the status gathered
    // from the inputs.
    if (!out.Write(options.format == Format::Json ? SummaryJson(result) : SummaryText(result)) ||
        !out.Close()) {
        // When the reader of the output has gone away, the run ends with its own status and
        // without a message.
        if (out.ReaderGone()) {
            return kExitReaderGone;
        }
        std::fputs(out.ErrorLine().c_str(), stderr);
        return kExitSomeFailed;
    }
    return status;
}

} // namespace report
