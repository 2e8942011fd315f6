// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Caption.h"
#include "realmedia/Records.h"

#include <optional>
#include <string>

namespace realmedia {

struct ReportSettings {
    std::string caption{kProgramCaption};
    std::string decimalSeparator{"."}; // the user's regional setting, for the frame rate
    // The path line, when it is to differ from the name the file is opened by (the windows show
    // the name in the code page of the report's other texts).
    std::optional<std::string> pathLine;
};

// The header report: every line ends with CR LF. Throws what the decoders throw.
std::string BuildHeaderReport(HeaderChunks chunks, const std::string& path,
                              const ReportSettings& settings);

} // namespace realmedia
