// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Findings.h"
#include "realmedia/NameText.h"
#include "report/CheckText.h"
#include "report/DecodeJson.h"
#include "report/Output.h"
#include "report/RepairCommand.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace report {

// Turns a repair report into the lines a user reads, and clears away copies and folders that a
// stopped or failed run should not leave. RepairText gives the outcome, the changed fields and the
// original's findings; RepairDecodeText adds the decoding, to be put after it. Both take their
// findings from CheckText with an empty path and drop its first line, because they write a heading
// of their own.
std::string RepairText(const std::string& path, const repair::RepairReport& report, bool terminal) {
    std::string line = realmedia::ShownName(path) + ": ";
    const std::string_view verdict = integrity::VerdictName(report.before.verdict);
    switch (report.outcome) {
    case repair::Outcome::Repaired: {
        // Repaired needs report.after to be set: its verdict is read below without a test.
        const repair::CopyFigures& f = report.figures;
        using integrity::Plural;
        line +=
            "repaired -> " + realmedia::ShownName(report.written) + ": kept " +
            std::to_string(f.packetsKept) + " of " +
            Plural(static_cast<std::uint64_t>(report.before.packetsDeclared), "packet", "packets") +
            ", dropped " +
            Plural(static_cast<std::uint64_t>(f.rangesDropped), "damaged range", "damaged ranges") +
            " (" + Plural(static_cast<std::uint64_t>(f.bytesDropped), "byte", "bytes") +
            "), index rebuilt (" +
            Plural(static_cast<std::uint64_t>(f.indexStreams), "stream", "streams") + ", " +
            Plural(static_cast<std::uint64_t>(f.indexEntries), "entry", "entries") +
            "), duration " + std::to_string(f.durationBefore) + " -> " +
            std::to_string(f.durationAfter) +
            " ms; check of the copy: " + std::string(integrity::VerdictName(report.after->verdict));
        break;
    }
    case repair::Outcome::NothingToRepair:
        line += "nothing to repair (" + std::string(verdict) + ")";
        break;
    case repair::Outcome::CannotRepair:
        line += "cannot repair: " + report.reason;
        break;
    }
    std::string text = OutputLine(line, terminal);
    if (report.outcome == repair::Outcome::Repaired) {
        // Every field the copy changed, in file order.
        const auto value = [](const std::optional<std::int64_t>& v) {
            // A field may have no value before or after the change, which is shown as "none".
            return v ? std::to_string(*v) : std::string("none");
        };
        for (const realmedia::FieldChange& c : report.figures.changes) {
            std::string change = "  changed " + c.chunk;
            if (c.stream) {
                change += " stream " + std::to_string(*c.stream);
            }
            change += " " + c.field + " at " + std::to_string(c.offset) + ": " + value(c.before) +
                      " -> " + value(c.after);
            text += OutputLine(change, terminal);
        }
    }
    // The findings as --check lists them, under the first line.
    const std::string check = CheckText(std::string(), report.before, terminal);
    // Cuts off the heading line. Without any line break find gives npos, npos + 1 wraps to 0, and
    // the whole text is kept.
    return text + check.substr(check.find('\n') + 1);
}

std::string RepairDecodeText(const repair::RepairReport& report,
                             const decode::FileDecodeResult& decoded, bool decodedCopy,
                             bool terminal) {
    // Without a checked copy the decoding belongs to the original, whose findings end RepairText's
    // output, so its lines follow with no heading and no further indent.
    if (!decodedCopy || !report.after) {
        return DecodeText(decoded, terminal);
    }
    std::string text = OutputLine("  check of the copy: " +
                                      std::string(integrity::VerdictName(report.after->verdict)),
                                  terminal);
    const std::string check = CheckText(std::string(), *report.after, terminal);
    // A view into check, which therefore has to stay alive until the loop is done.
    std::string_view lines = std::string_view(check).substr(check.find('\n') + 1);
    const std::string decoding = DecodeText(decoded, terminal);
    for (const std::string_view part : {lines, std::string_view(decoding)}) {
        std::size_t from = 0;
        while (from < part.size()) {
            const std::size_t end = part.find('\n', from);
            // stop is one past the line break, so each line keeps its own: "a\nb\n" becomes "  a\n
            // b\n". A last line without a break runs to the end of the part.
            const std::size_t stop = end == std::string_view::npos ? part.size() : end + 1;
            text += "  ";
            text += part.substr(from, stop - from);
            from = stop;
        }
    }
    return text;
}

std::string RemoveUnrecordedCopy(const std::string& copy, bool terminal) {
    if (copy.empty()) {
        return {};
    }
    // When the copy cannot be removed, the line says that it was written without a record, so the
    // user still learns of it.
    if (::unlink(copy.c_str()) != 0) {
        return OutputLine("korvane-report: " + realmedia::QuotedName(copy) +
                              " was written, but its record is not in the output",
                          terminal);
    }
    return OutputLine("korvane-report: removed " + realmedia::QuotedName(copy) +
                          ": the run stopped before its record was in the output",
                      terminal);
}

void RemoveEmptyFolders(const std::string& dir) {
    std::error_code code;
    // The walk names a folder before those inside it, as in out, out/a, out/a/b, so going
    // backwards reaches out/a/b first and dir itself last. rmdir refuses a folder that still holds
    // something, which is what keeps finished copies in place.
    std::vector<std::filesystem::path> folders{dir};
    for (auto it = std::filesystem::recursive_directory_iterator(dir, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
        // is_directory follows links, so a link to a folder has to be ruled out separately.
        if (it->is_directory(code) && !it->is_symlink(code)) {
            folders.push_back(it->path());
        }
    }
    // The deepest first: a folder holding only empty folders empties as they go.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

} // namespace report
