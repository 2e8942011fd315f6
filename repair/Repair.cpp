// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/Repair.h"

#include "analysis/StopRequest.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "repair/CopyTarget.h"

#include <algorithm>

namespace repair {

namespace {

using integrity::Finding;
using integrity::Severity;

// An error a copy does not mend: the header cannot be read (not-realmedia, header-truncated,
// data-missing, properties-missing), or the file is no RMF file to copy (raw RealAudio).
bool Unreadable(const Finding& finding) {
    return finding.severity == Severity::Error && !Mends(finding.code);
}

// Any warning or error that a copy can mend. RepairFile asks this twice: of the original, to
// decide whether a copy is needed, and of the finished copy, to decide whether it may be kept.
bool MendedFault(const Finding& finding) {
    return finding.severity != Severity::Info && Mends(finding.code);
}

// CopyTarget only appends, so the order of these calls is the layout of the new file. Header, data
// head and index come from bytes the plan holds; packets and metadata are ranges taken unchanged
// from the source.
void WriteCopy(const CopyPlan& plan, const realmedia::Input& source, CopyTarget& target) {
    target.Write(plan.header.data(), plan.header.size());
    target.Write(plan.dataHead.data(), plan.dataHead.size());
    for (const Span& span : plan.packets) {
        target.CopyFrom(source, span.from, span.to);
    }
    target.Write(plan.index.data(), plan.index.size());
    for (const Span& span : plan.metadata) {
        target.CopyFrom(source, span.from, span.to);
    }
}

} // namespace

bool Mends(integrity::Code code) {
    return integrity::RowOf(code).mended;
}

// Runs check, plan, write, check of the copy and commit, and leaves at the first step that settles
// the outcome. A return or exception before Commit leaves the target's destructor to remove what
// was written.
RepairReport RepairFile(const realmedia::Input& input, const std::string& dir,
                        const std::string& name) {
    RepairReport report;
    PlanBuilder builder;
    report.before = integrity::CheckFile(input, &builder, &analysis::StopFlag());
    // Filled before the outcome is known, so the early returns carry it too. Each code is listed
    // once, in the order of its first finding.
    for (const Finding& finding : report.before.findings) {
        const std::string code(integrity::CodeName(finding.code));
        if (finding.severity != Severity::Info && !Mends(finding.code) &&
            std::find(report.left.begin(), report.left.end(), code) == report.left.end()) {
            report.left.push_back(code);
        }
    }
    const auto& findings = report.before.findings;
    // This test comes before the one for mended faults: a file with both an unreadable header and
    // a cut is CannotRepair, with the first such finding's message as the reason.
    if (const auto cause = std::find_if(findings.begin(), findings.end(), Unreadable);
        cause != findings.end()) {
        report.outcome = Outcome::CannotRepair;
        report.reason = cause->message;
        return report;
    }
    if (std::none_of(findings.begin(), findings.end(), MendedFault)) {
        report.outcome = Outcome::NothingToRepair;
        return report;
    }

    CopyPlan plan;
    {
        realmedia::FileReader file(input, std::size_t{64} * 1024);
        const bool cut = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
            return f.code == integrity::Code::Truncated;
        });
        // An empty reason means that the plan is complete and may be written.
        report.reason = builder.Finish(file, cut, plan, report.figures);
    }
    if (!report.reason.empty()) {
        report.outcome = Outcome::CannotRepair;
        return report;
    }
    // The copy is made from the very bytes the plan was made from: the same descriptor.
    CopyTarget target(dir, name, input.Status(), input.Path());
    WriteCopy(plan, input, target);
    integrity::CheckReport after;
    // The check opens the copy by its temporary path, so it has to run before Commit renames it.
    target.Flush([&] {
        after = integrity::CheckFile(realmedia::Input::Open(target.TemporaryPath()), nullptr,
                                     &analysis::StopFlag());
    });
    if (const auto still = std::find_if(after.findings.begin(), after.findings.end(), MendedFault);
        still != after.findings.end()) {
        // Not a copy worth keeping; the target removes it.
        report.outcome = Outcome::CannotRepair;
        report.reason = "the copy still shows " + std::string(integrity::CodeName(still->code)) +
                        ": " + still->message;
        return report;
    }
    target.Commit();
    // What the copy mended on the way (a duration that described dropped packets) is not left.
    std::erase_if(report.left, [&after](const std::string& code) {
        // A code stays only if the copy's check reports it again, at whatever severity: with A and
        // B left and only A found in the copy, B is erased.
        return std::none_of(
            after.findings.begin(), after.findings.end(),
            [&code](const Finding& f) { return integrity::CodeName(f.code) == code; });
    });
    // Moved only now, because the lambda above still reads the findings through its reference.
    report.after = std::move(after);
    report.written = target.FinalPath();
    report.outcome = Outcome::Repaired;
    return report;
}

} // namespace repair
