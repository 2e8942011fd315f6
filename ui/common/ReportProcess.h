// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

#include <string>
#include <vector>

namespace ui {

// A run of korvane-report (ReportProgram()) whose arguments reach it as their bytes: a file name
// that is no text of the locale goes through unchanged, which QProcess's own argument list,
// text, cannot promise.
class ReportProcess : public QProcess {
    Q_OBJECT

public:
    using QProcess::QProcess;
    ~ReportProcess() override;

    // Starts korvane-report with arguments (the program's own name not among them).
    void Run(std::vector<std::string> arguments);
    bool Running() const { return state() != QProcess::NotRunning; }

private:
    // The arguments, and the list of pointers into them that the child execs.
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
};

} // namespace ui
