// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, checked as a RealMedia file: a verdict that agrees with its findings, one-line
// messages, never an exception, since the input is a regular file that can be read, and the
// packets the measurement walks are the packets the check finds.
#include "fuzz/FuzzInput.h"
#include "integrity/Check.h"
#include "measure/FileMeasure.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const realmedia::Input input = fuzz::InputOf(data, size);
    const integrity::CheckReport report = integrity::CheckFile(input);
    bool error = false;
    bool warning = false;
    for (const integrity::Finding& finding : report.findings) {
        error = error || finding.severity == integrity::Severity::Error;
        warning = warning || finding.severity == integrity::Severity::Warning;
        if (integrity::CodeName(finding.code).empty() || finding.message.empty() ||
            finding.message.find('\n') != std::string::npos ||
            (finding.offset && *finding.offset > size)) {
            __builtin_trap();
        }
    }
    const integrity::Verdict expected = error     ? integrity::Verdict::Damaged
                                        : warning ? integrity::Verdict::Warnings
                                                  : integrity::Verdict::Ok;
    // Findings are few whatever the input: repeated faults are counted, not listed.
    if (report.verdict != expected || report.packetsFound < 0 || report.findings.size() > 200) {
        __builtin_trap();
    }
    if (measure::MeasureFile(input, 1000, {}).end.packets != report.packetsFound) {
        __builtin_trap();
    }
    return 0;
}
