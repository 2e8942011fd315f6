// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/CheckText.h"

#include "report/Output.h"

namespace report {

// Builds the text from a verdict line and one line per finding, each completed before it goes
// through OutputLine, so the terminal flag governs paths and messages alike.
std::string CheckText(const std::string& path, const integrity::CheckReport& report,
                      bool terminal) {
    std::string text =
        OutputLine(path + ": " + std::string(integrity::VerdictName(report.verdict)), terminal);
    for (const integrity::Finding& finding : report.findings) {
        std::string line = "  ";
        line += integrity::SeverityName(finding.severity);
        line += " ";
        line += integrity::CodeName(finding.code);
        // Without an offset the " at N" part is left out and the colon follows the code.
        if (finding.offset) {
            line += " at " + std::to_string(*finding.offset);
        }
        line += ": " + finding.message;
        text += OutputLine(line, terminal);
    }
    return text;
}

} // namespace report
