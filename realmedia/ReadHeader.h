// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/HeaderReport.h"
#include "realmedia/Input.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <string>

namespace realmedia {

// The stream the packet scan measures: the video stream, or stream 0 when the header describes
// none among its slots.
struct AnalysedStream {
    std::int16_t number = 0;
    bool video = false;
    std::string mimeType; // of its slot, up to a NUL byte; empty when no slot describes it
};

// Reads the header chunks of the input and fills params. When flag is 0, report is
// replaced by the header report; otherwise it is left alone. On an error nothing is handed back
// through report, and params keeps what had been stored in it before the error.
void ReadHeader(const Input& input, std::int16_t flag, std::string& report, ScanParams& params,
                const ReportSettings& settings = {});

// ReadHeader, also handing back the stream that the analysis of the file measures (left as it
// was on an error).
void ReadHeader(const Input& input, std::int16_t flag, std::string& report, ScanParams& params,
                const ReportSettings& settings, AnalysedStream& analysed);

// The header chunks of the input, as ReadHeader reads them, with the same errors.
HeaderChunks ReadHeaderChunksOfFile(const Input& input);

// The media properties of the video stream: the last of the described slots with the
// RealVideo type, single-rate or multi-rate, in any case; nullptr when there is none.
const MdprHeader* VideoSlotOf(const HeaderChunks& chunks);

// What ReadHeader stores into params for chunks already read.
void FillScanParams(const HeaderChunks& chunks, ScanParams& params);

// The stream that the analysis of chunks measures, as FillScanParams chooses it.
AnalysedStream AnalysedStreamOf(const HeaderChunks& chunks);

// For a stream that is not video, what the analysis measures in its place: "no video stream:
// the analysis measures stream 0, audio/x-pn-realaudio" (the MIME type's bytes as the file has
// them); "" for a video stream.
std::string NoVideoText(const AnalysedStream& stream);

} // namespace realmedia
