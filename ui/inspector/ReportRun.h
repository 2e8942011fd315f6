// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QProcess>

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Runs korvane-report as a child process, off the windows' thread: each line of its standard
// output goes to Line as it comes, each "progress DONE TOTAL" line of its standard error to
// Progress, and Ended tells how the run ended. The rest of standard error is kept for Errors.
// One run at a time; destroying the object ends a run under way.
class ReportRun : public QObject {
    Q_OBJECT

public:
    explicit ReportRun(QObject* parent = nullptr);
    ~ReportRun() override;

    // Starts korvane-report with arguments (bytes: a file name reaches it unchanged).
    void Start(std::vector<std::string> arguments);
    // Ends the run under way; Ended follows with Cancelled() true.
    void Cancel();
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    bool Cancelled() const { return m_cancelled; }
    // What the run said on standard error, other than its progress lines.
    QString Errors() const { return m_errors.trimmed(); }

Q_SIGNALS:
    void Line(const QByteArray& line);
    void Progress(std::int64_t done, std::int64_t total);
    // whole: the program ran to its end (whatever its status); false when it could not be
    // started, crashed or was cancelled.
    void Ended(bool whole, int exitCode);

private:
    void ReadOut();
    void ReadErr();
    void Finished(int exitCode, QProcess::ExitStatus status);

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    QString m_errors;
    // korvane-report's arguments, and the list of pointers into them that the child execs.
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    bool m_cancelled = false;
};

} // namespace ui
