// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CheckText.h"

#include "realmedia/NameText.h"
#include "report/Output.h"

#include <algorithm>

namespace report {

// Builds the plain text of one file's check: a verdict line, the finding lines in report order,
// and sometimes a closing line on what plays. Each line passes through OutputLine on its own with
// the same terminal flag.
std::string CheckText(const std::string& path, const integrity::CheckReport& report,
                      bool terminal) {
    std::string text = OutputLine(realmedia::ShownName(path) + ": " +
                                      std::string(integrity::VerdictName(report.verdict)),
                                  terminal);
    for (const integrity::Finding& finding : report.findings) {
        std::string line = "  ";
        line += integrity::SeverityName(finding.severity);
        line += " ";
        line += integrity::CodeName(finding.code);
        // Tests that an offset is present, not its value, so a finding at byte 0 still prints "at
        // 0".
        if (finding.offset) {
            line += " at " + std::to_string(*finding.offset);
        }
        line += ": " + finding.message;
        text += OutputLine(line, terminal);
    }
    // What plays, for a file with gaps, or one that stops playing early where its truncated
    // finding does not say so.
    const bool toldCut = std::any_of(
        report.findings.begin(), report.findings.end(),
        [](const integrity::Finding& f) { return f.code == integrity::Code::Truncated; });
    // Without packets the line is left out. Ten packets, no gap and an early stop give it only
    // when no Truncated finding exists; one gap gives it regardless.
    if (report.packetsFound > 0 && (report.gapCount > 0 || (!report.playsToEnd && !toldCut))) {
        text += OutputLine("  " + integrity::PlaysText(report), terminal);
    }
    return text;
}

} // namespace report
