// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/Options.h"

#include <string>
#include <vector>

namespace report {

// A file the run writes, and the option that makes it write there ("--output").
struct RunOutput {
    std::string option;
    std::string path;
};

// The files the options have the run write: --output, --joblog, --plot, and the analysis files
// that --save writes beside the FILE arguments. An option that writes a file adds it here, so
// that OutputAmongInputs keeps it off the inputs.
std::vector<RunOutput> OutputsOf(const Options& options);

// The usage error for the first output that is one of the inputs, else "": the same file (by
// device and inode, so through any link) as a FILE argument or the --files-from LIST, or a
// RealMedia file that the walk of a folder argument reaches. Opening an output empties it, so
// this is asked before anything is written. The names that LIST holds are read as the run goes
// and are not looked at here.
std::string OutputAmongInputs(const std::vector<RunOutput>& outputs,
                              const std::vector<std::string>& files, const std::string& list);

} // namespace report
