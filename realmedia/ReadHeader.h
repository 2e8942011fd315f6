// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/HeaderReport.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <string>

namespace realmedia {

// Reads the header chunks of the file at path and fills params. When flag is 0, report is
// replaced by the header report; otherwise it is left alone. On an error nothing is handed back
// through report, and params keeps what had been stored in it before the error.
void ReadHeader(const std::string& path, std::int16_t flag, std::string& report, ScanParams& params,
                const ReportSettings& settings = {});

// The header chunks of the file at path, as ReadHeader reads them, with the same errors.
HeaderChunks ReadHeaderChunksOfFile(const std::string& path);

// The media properties of the video stream: the last of the described slots with the
// RealVideo type; nullptr when there is none.
const MdprHeader* VideoSlotOf(const HeaderChunks& chunks);

// What ReadHeader stores into params for chunks already read.
void FillScanParams(const HeaderChunks& chunks, ScanParams& params);

} // namespace realmedia
