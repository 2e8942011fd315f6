// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace report {

// Standard output, written straight to its descriptor so that every failure is seen where it
// happens and none hides in a buffer until the end.
class StandardOutput {
public:
    // Writes all of bytes, going on after interruptions; false once a write failed, and from
    // then on.
    bool Write(std::string_view bytes);
    // Closes standard output at the end of the run, which reports what a file system kept back
    // until then; false when that failed (or a write did before).
    bool Close();

    bool Failed() const { return m_error != 0; }
    // The reader closed its end of the pipe (EPIPE).
    bool ReaderGone() const;
    // "korvane-report: cannot write the output: REASON\n"
    std::string ErrorLine() const;

private:
    int m_error = 0;
};

// Whether text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The text to show a name or message on a terminal: control bytes (C0, DEL, and C1 in UTF-8) as
// \xHH, so that a file name can neither retitle the terminal nor fake a line of output.
std::string TerminalSafe(std::string_view text);

// text + "\n", escaped as TerminalSafe does when it goes to a terminal.
std::string OutputLine(std::string_view text, bool terminal);

} // namespace report
