// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ReadHeader.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/NameText.h"
#include "realmedia/NumberText.h"

#include <new>
#include <string>

namespace realmedia {

// Turns a file's header chunks into the parameters of the packet scan, the choice of the stream to
// analyse and, when asked, the text report. ReadHeader reads the chunks once, fills params and
// analysed from them, and only then moves them into the report builder, so both must be derived
// before that move. Both derivations find the video through this lookup, which keeps their stream
// numbers in agreement. The returned pointer goes into chunks.slots, so chunks must outlive it.
const MdprHeader* VideoSlotOf(const HeaderChunks& chunks) {
    const MdprHeader* video = nullptr;
    for (int k = 1; k <= 3 && k <= chunks.prop.numStreams; ++k) {
        const MdprHeader& slot = chunks.slots[static_cast<std::size_t>(k - 1)];
        const std::string type = UpperAscii(slot.mimeType);
        if (type == kVideoMimeType || type == kMultiRateVideoMimeType) {
            video = &slot;
        }
    }
    return video;
}

void FillScanParams(const HeaderChunks& chunks, ScanParams& params) {
    params.videoStream = 0;
    params.videoAvgBitrate = 0;
    // This sum is checked after the two resets above, so an error here leaves params with a zero
    // stream and bit rate but its old packet count and duration. An offset of 1000 gives position
    // 1019.
    params.firstPacketPos =
        CheckedAdd<std::int32_t>(chunks.prop.dataOffset, 19, "data section offset too large");
    params.packetCount = chunks.prop.numPackets;
    params.durationMs = chunks.prop.duration;
    if (const MdprHeader* video = VideoSlotOf(chunks)) {
        params.videoStream = video->streamNumber;
        params.videoAvgBitrate = video->avgBitRate;
    }
    // Reached without a video slot, but also when the video slot states an average of 0: with
    // video in slot 2 at 0 and slot 1 at 64000, the result is 64000.
    if (params.videoAvgBitrate == 0) {
        // Slot 1 is all zero when it was not read.
        params.videoAvgBitrate = chunks.slots[0].avgBitRate;
    }
}

AnalysedStream AnalysedStreamOf(const HeaderChunks& chunks) {
    AnalysedStream stream;
    if (const MdprHeader* video = VideoSlotOf(chunks)) {
        stream.number = video->streamNumber;
        stream.video = true;
    }
    for (int k = 1; k <= 3 && k <= chunks.prop.numStreams; ++k) {
        const MdprHeader& slot = chunks.slots[static_cast<std::size_t>(k - 1)];
        if (slot.streamNumber == stream.number) {
            // Without a NUL, find gives npos and substr keeps the whole text.
            stream.mimeType = slot.mimeType.substr(0, slot.mimeType.find('\0'));
            break;
        }
    }
    return stream;
}

std::string NoVideoText(const AnalysedStream& stream) {
    if (stream.video) {
        return {};
    }
    std::string text =
        "no video stream: the analysis measures stream " + DecimalText(stream.number);
    if (stream.mimeType.empty()) {
        return text + ", which the header does not describe";
    }
    return text + ", " + stream.mimeType;
}

namespace {

[[noreturn]] void OutOfMemory(const std::string& path) {
    throw Error(ErrorKind::OutOfMemory, "not enough memory to read " + QuotedName(path));
}

} // namespace

HeaderChunks ReadHeaderChunksOfFile(const Input& input) {
    try {
        // Header chunks are small; the buffer keeps each field read from being a system call.
        FileReader file(input, 4096);
        ByteCursor cursor(file);
        return ReadHeaderChunks(cursor);
    } catch (const std::bad_alloc&) {
        // OutOfMemory is noreturn, so this path needs no return value.
        OutOfMemory(input.Path());
    }
}

void ReadHeader(const Input& input, std::int16_t flag, std::string& report, ScanParams& params,
                const ReportSettings& settings) {
    AnalysedStream analysed;
    ReadHeader(input, flag, report, params, settings, analysed);
}

void ReadHeader(const Input& input, std::int16_t flag, std::string& report, ScanParams& params,
                const ReportSettings& settings, AnalysedStream& analysed) {
    // The chunks' reader reports its own lack of memory; only the report's is left to wrap.
    HeaderChunks chunks = ReadHeaderChunksOfFile(input);
    FillScanParams(chunks, params);
    analysed = AnalysedStreamOf(chunks);
    if (flag == 0) {
        try {
            // The assignment happens only once the builder has returned, so a failure inside it
            // leaves the caller's report untouched, while params and analysed are already filled.
            report = BuildHeaderReport(std::move(chunks), settings.pathLine.value_or(input.Path()),
                                       settings);
        } catch (const std::bad_alloc&) {
            OutOfMemory(input.Path());
        }
    }
}

} // namespace realmedia
