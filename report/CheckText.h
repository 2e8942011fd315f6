// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"

#include <string>

namespace report {

// The check's text for one file: "PATH: ok|warnings|damaged", then one indented line per
// finding: severity, code, the offset when there is one, and the message, e.g.
// "  error truncated at 6144: the file ends inside the packet at offset 6144: ...", and, when
// not all of its packets play, a last indented line that says what plays (PlaysText).
// On a terminal, the control bytes of names and messages are escaped.
std::string CheckText(const std::string& path, const integrity::CheckReport& report,
                      bool terminal = false);

} // namespace report
