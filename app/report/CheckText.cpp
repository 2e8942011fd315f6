// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/CheckText.h"

namespace report {

// The verdict line comes first, then one indented line per finding in the report's order, such as
// "  SEVERITY CODE at 120: message"; a finding without an offset loses the " at 120" part.
std::string CheckText(const std::string& path, const integrity::CheckReport& report) {
    std::string text = path + ": " + std::string(integrity::VerdictName(report.verdict)) + "\n";
    for (const integrity::Finding& finding : report.findings) {
        text += "  ";
        text += integrity::SeverityName(finding.severity);
        text += " " + finding.code;
        if (finding.offset) {
            text += " at " + std::to_string(*finding.offset);
        }
        text += ": " + finding.message + "\n";
    }
    return text;
}

} // namespace report
