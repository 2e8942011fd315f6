#pragma once

#include "realmedia/Caption.h"
#include "realmedia/Records.h"

#include <string>

namespace realmedia {

struct ReportSettings {
    std::string caption{kProgramCaption};
    std::string decimalSeparator{"."}; // the user's regional setting, for the frame rate
};

// The header report: every line ends with CR LF. Throws what the decoders throw.
std::string BuildHeaderReport(HeaderChunks chunks, const std::string& path,
                              const ReportSettings& settings);

} // namespace realmedia
