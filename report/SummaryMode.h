// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/Options.h"
#include "summary/CollectionSummary.h"

#include <string>

// korvane-report --summarize FILE...: one report of the collection that the JSON lines of runs
// over it describe.
namespace report {

// Reads the options' paths ("-" standard input) and writes the summary in the options' format;
// returns the exit status (1 when an input cannot be read or holds lines that are no record).
int RunSummary(const Options& options);

// The summary for people, and as one JSON object on a line. A name that holds a control
// character is quoted (realmedia::ShownName).
std::string SummaryText(const summary::Summary& summary);
std::string SummaryJson(const summary::Summary& summary);

} // namespace report
