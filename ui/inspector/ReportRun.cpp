// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/ReportRun.h"

#include "ui/common/Records.h"

#include <charconv>

#include <unistd.h>

namespace ui {

namespace {

// "progress DONE TOTAL" as two numbers; false for any other line.
bool ParseProgress(const QByteArray& line, std::int64_t& done, std::int64_t& total) {
    // "progress 30 120" gives 30 and 120. A doubled space makes a fourth, empty word and the line
    // is refused, as are negative, overflowing or half-numeric values. done may already be set
    // when total fails, so use both only on true.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 3 || words[0] != "progress") {
        return false;
    }
    const auto number = [](const QByteArray& word, std::int64_t& value) {
        const char* end = word.constData() + word.size();
        const auto [at, error] = std::from_chars(word.constData(), end, value);
        return error == std::errc() && at == end && value >= 0;
    };
    return number(words[1], done) && number(words[2], total);
}

} // namespace

ReportRun::ReportRun(QObject* parent) : QObject(parent) {
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ReportRun::ReadOut);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ReportRun::ReadErr);
    connect(&m_process, &QProcess::finished, this, &ReportRun::Finished);
    // QProcess emits no finished signal when the program can't be started, so Ended has to come
    // from here. Other errors are left alone, as a crash also arrives at Finished.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_errors += m_process.errorString();
            Q_EMIT Ended(false, -1);
        }
    });
}

ReportRun::~ReportRun() {
    if (Running()) {
        // Disconnected first: the wait below could otherwise deliver signals to an object already
        // being destroyed.
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ReportRun::Start(std::vector<std::string> arguments) {
    m_cancelled = false;
    m_out.clear();
    m_err.clear();
    m_errors.clear();
    m_arguments = std::move(arguments);
    // Goes in before any pointer is taken, because inserting moves the strings and their bytes
    // with them.
    m_arguments.insert(m_arguments.begin(), PathOfName(ReportProgram()));
    // The child runs between fork and exec, where nothing may allocate or take a lock that
    // another thread of this process may hold: the argument list is made here, beforehand.
    m_argv.clear();
    for (std::string& argument : m_arguments) {
        m_argv.push_back(argument.data());
    }
    m_argv.push_back(nullptr);
    char* const* argv = m_argv.data();
    m_process.setProgram(ReportProgram());
    // The child execs by itself, with the bytes of m_argv as they are. If execv returns, it has
    // failed, and status 127 tells Finished so.
    m_process.setChildProcessModifier([argv] {
        ::execv(argv[0], argv);
        ::_exit(127);
    });
    m_process.start();
}

void ReportRun::Cancel() {
    if (Running()) {
        // terminate only asks the child to end and returns at once. The flag makes Finished report
        // the run as not whole even if the child exits normally.
        m_cancelled = true;
        m_process.terminate();
    }
}

void ReportRun::ReadOut() {
    m_out += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // Output comes in pieces of any length: after "abc\nde", "abc" goes out and "de" waits in
    // m_out for its end.
    while ((end = m_out.indexOf('\n')) >= 0) {
        const QByteArray line = m_out.left(end);
        m_out.remove(0, end + 1);
        Q_EMIT Line(line);
    }
}

void ReportRun::ReadErr() {
    m_err += m_process.readAllStandardError();
    qsizetype end = 0;
    while ((end = m_err.indexOf('\n')) >= 0) {
        const QByteArray line = m_err.left(end);
        m_err.remove(0, end + 1);
        std::int64_t done = 0;
        std::int64_t total = 0;
        if (ParseProgress(line, done, total)) {
            Q_EMIT Progress(done, total);
        } else if (m_errors.size() < 4096) { // enough to tell why; a flood is cut short
            m_errors += QString::fromLocal8Bit(line) + QLatin1Char('\n');
        }
    }
}

void ReportRun::Finished(int exitCode, QProcess::ExitStatus status) {
    // Drains both channels, and then a last line without a newline, before Ended. Ended stays last
    // because its listener may call Start, which clears these buffers.
    ReadOut();
    ReadErr();
    if (!m_out.isEmpty()) {
        const QByteArray last = m_out;
        m_out.clear();
        Q_EMIT Line(last);
    }
    m_errors += QString::fromLocal8Bit(m_err);
    m_err.clear();
    const bool whole = !m_cancelled && status == QProcess::NormalExit && exitCode != 127;
    Q_EMIT Ended(whole, exitCode);
}

} // namespace ui
