// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/FileList.h"
#include "report/FileResult.h"
#include "report/Options.h"

namespace report {

// Reads the file as the options ask and never throws: an error ends up in the result, with
// what was read before it.
FileResult AnalyseFile(const ListedFile& file, const Options& options);

} // namespace report
