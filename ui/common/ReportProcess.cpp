// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/ReportProcess.h"

#include "ui/common/Records.h"

#include <unistd.h>

namespace ui {

ReportProcess::~ReportProcess() {
    if (Running()) {
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished(1000);
        }
    }
}

void ReportProcess::Run(std::vector<std::string> arguments) {
    m_arguments = std::move(arguments);
    m_arguments.insert(m_arguments.begin(), PathOfName(ReportProgram()));
    // The child runs between fork and exec, where nothing may allocate or take a lock that
    // another thread of this process may hold: the argument list is made here, beforehand.
    m_argv.clear();
    for (std::string& argument : m_arguments) {
        m_argv.push_back(argument.data());
    }
    m_argv.push_back(nullptr);
    setProgram(ReportProgram());
    char* const* argv = m_argv.data();
    setChildProcessModifier([argv] {
        ::execv(argv[0], argv);
        ::_exit(127);
    });
    start();
}

} // namespace ui
