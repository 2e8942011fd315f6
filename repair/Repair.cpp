// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/Repair.h"

#include "analysis/StopRequest.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "repair/CopyTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace repair {

namespace {

using integrity::Finding;
using integrity::Severity;

// An error a copy does not mend: the header cannot be read (not-realmedia, header-truncated,
// data-missing, properties-missing), or the file is no RMF file to copy (raw RealAudio).
bool Unreadable(const Finding& finding) {
    return finding.severity == Severity::Error && !Mends(finding.code);
}

bool MendedFault(const Finding& finding) {
    return finding.severity != Severity::Info && Mends(finding.code);
}

class Source {
public:
    // Without blocking on a FIFO, which is no file to repair.
    explicit Source(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        std::string why;
        if (m_fd < 0 || ::fstat(m_fd, &m_stat) != 0) {
            why = std::strerror(errno);
        } else if (!S_ISREG(m_stat.st_mode)) {
            why = "not a regular file";
        }
        if (!why.empty()) {
            if (m_fd >= 0) {
                ::close(m_fd);
            }
            throw realmedia::Error(realmedia::ErrorKind::FileError,
                                   "cannot open \"" + path + "\": " + why);
        }
    }
    ~Source() { ::close(m_fd); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    int Fd() const { return m_fd; }
    const struct stat& Stat() const { return m_stat; }

private:
    int m_fd;
    struct stat m_stat {};
};

void WriteCopy(const CopyPlan& plan, int source, CopyTarget& target) {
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

RepairReport RepairFile(const std::string& path, const std::string& dir, const std::string& name) {
    const Source source(path);
    RepairReport report;
    PlanBuilder builder;
    report.before = integrity::CheckFile(path, &builder, &analysis::StopFlag());
    for (const Finding& finding : report.before.findings) {
        const std::string code(integrity::CodeName(finding.code));
        if (finding.severity != Severity::Info && !Mends(finding.code) &&
            std::find(report.left.begin(), report.left.end(), code) == report.left.end()) {
            report.left.push_back(code);
        }
    }
    const auto& findings = report.before.findings;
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
        realmedia::FileReader file(path, std::size_t{64} * 1024);
        report.reason = builder.Finish(file, plan, report.figures);
    }
    if (!report.reason.empty()) {
        report.outcome = Outcome::CannotRepair;
        return report;
    }
    CopyTarget target(dir, name, source.Stat(), path);
    WriteCopy(plan, source.Fd(), target);
    integrity::CheckReport after;
    target.Flush([&] {
        after = integrity::CheckFile(target.TemporaryPath(), nullptr, &analysis::StopFlag());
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
    report.after = std::move(after);
    report.written = target.FinalPath();
    report.outcome = Outcome::Repaired;
    return report;
}

} // namespace repair
