// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Findings.h"

#include "realmedia/Checked.h"
#include "realmedia/ClockText.h"
#include "realmedia/Error.h"

#include <algorithm>
#include <limits>

namespace integrity {

// Collects the findings of a check, holds them to the severities that the table of codes allows,
// and derives the verdict. Single findings and repeated kinds end in the same Add, which checks
// the severity, drops an offset past the end of the file and makes the message one line. A Repeat
// goes through its counting Add at each occurrence, and through Summarize once all have come.
std::string_view SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Info:
        return "info";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        return "error";
    }
    return "info";
}

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Warnings:
        return "warnings";
    case Verdict::Damaged:
        return "damaged";
    }
    return "ok";
}

std::string Num(std::uint64_t n) {
    return std::to_string(n);
}

std::string Clock(std::int64_t ms) {
    // Clamping keeps a large value from wrapping to a negative time: 3000000000 ms is shown as
    // 2147483647 ms.
    return realmedia::FormatClock(realmedia::Saturate<std::int32_t>(ms));
}

std::string Plural(std::uint64_t n, const std::string& one, const std::string& many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

void Findings::Add(Code code, std::optional<std::uint64_t> offset, std::string message) {
    Add(code, RowOf(code).severity, offset, std::move(message));
}

void Findings::Add(Code code, Severity severity, std::optional<std::uint64_t> offset,
                   std::string message) {
    const CodeRow& row = RowOf(code);
    // A severity never equals an empty milder, so a row without one lets through its own severity
    // alone.
    if (severity != row.severity && severity != row.milder) {
        throw realmedia::Error(realmedia::ErrorKind::InvalidArgument,
                               std::string(row.name) + " with the severity " +
                                   std::string(SeverityName(severity)));
    }
    // An offset equal to the size is kept: offset 0 of an empty file still shows.
    if (offset && *offset > m_size) {
        offset.reset(); // a field's value that points past the end: the message names it
    }
    m_findings.push_back({code, severity, offset, OneLine(std::move(message))});
}

std::string OneLine(std::string message) {
    // A text from the file (a codec name, a stream name) may hold any byte: its control bytes
    // are shown as \xHH, so that a message stays one line.
    if (std::none_of(message.begin(), message.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // bytes; the cast leaves UTF-8 text as it is.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        })) {
        return message;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(message.size() + 16);
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            line += "\\x";
            // High half first: a line feed, 0x0A, becomes \x0A.
            line += kHex[byte >> 4];
            line += kHex[byte & 0xF];
        } else {
            line += c;
        }
    }
    return line;
}

void Findings::Add(Repeat& repeat, std::optional<std::uint64_t> offset, std::string message) {
    // The count before this one is compared, so a limit of 10 lists counts 0 to 9. It rises for
    // unlisted ones too, as Summarize needs the total.
    if (repeat.count++ < RowOf(repeat.code).listed) {
        Add(repeat.code, offset, std::move(message));
    }
}

void Findings::Summarize(const Repeat& repeat, const std::string& one, const std::string& many) {
    // With a limit of 10 and 13 counted, the extra finding speaks of 3. Call it once per Repeat,
    // after the last Add.
    const std::int64_t listed = RowOf(repeat.code).listed;
    if (repeat.count > listed) {
        Add(repeat.code, std::nullopt,
            Plural(static_cast<std::uint64_t>(repeat.count - listed), one, many));
    }
}

Verdict Findings::VerdictOf() const {
    bool error = false;
    bool warning = false;
    for (const Finding& f : m_findings) {
        error = error || f.severity == Severity::Error;
        warning = warning || f.severity == Severity::Warning;
    }
    // An error outranks any number of warnings; info findings alone leave the verdict ok.
    return error ? Verdict::Damaged : warning ? Verdict::Warnings : Verdict::Ok;
}

} // namespace integrity
