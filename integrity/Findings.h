// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The findings of one check as they are made, and the verdict they give. Every finding of a kind
// that a file can repeat without bound (a damaged range, a chunk per stream, a stream) goes
// through a Repeat: the first few are listed, the rest only counted and summed up in one more
// finding, so that the findings held stay few whatever the file.
namespace integrity {

// Texts of the messages.
std::string Num(std::uint64_t n);
// "00:01:02.5"; values beyond 32 bits are clamped.
std::string Clock(std::int64_t ms);
// "1 packet", "2 packets".
std::string Plural(std::uint64_t n, const std::string& one, const std::string& many);
// message with each control byte shown as \xHH: every finding's message is one line.
std::string OneLine(std::string message);

// One repeated kind: its code (whose row says its severity and how many are listed) and how many
// came.
struct Repeat {
    Code code;
    std::int64_t count = 0; // all, listed or not
};

class Findings {
public:
    // Offsets beyond fileSize are dropped from findings (the message names the value).
    explicit Findings(std::uint64_t fileSize) : m_size(fileSize) {}

    // A finding of the code's severity.
    void Add(Code code, std::optional<std::uint64_t> offset, std::string message);
    // A finding of the code's milder severity, or its own (any other is the invalid-argument
    // error: the table of codes says which a code takes).
    void Add(Code code, Severity severity, std::optional<std::uint64_t> offset,
             std::string message);
    // Counts one of the kind and lists it while fewer than the code's row lists were.
    void Add(Repeat& repeat, std::optional<std::uint64_t> offset, std::string message);
    // When more than the row lists came, one finding (no offset): the number not listed, then
    // one ("more INDX chunk for an undeclared stream") or many ("more INDX chunks for undeclared
    // streams") as that number asks.
    void Summarize(const Repeat& repeat, const std::string& one, const std::string& many);

    std::size_t Size() const { return m_findings.size(); }
    // Damaged with an error, warnings with a warning, else ok.
    Verdict VerdictOf() const;
    std::vector<Finding> Take() { return std::move(m_findings); }

private:
    std::uint64_t m_size;
    std::vector<Finding> m_findings;
};

} // namespace integrity
