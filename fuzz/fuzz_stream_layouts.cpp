// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as each of the layouts that real files carry beside the header chunks: a
// multi-rate block, a logical stream's table, file information, a metadata section with an
// ID3v1 tag at the end of the file, a raw RealAudio header, and as a file whose every MDPR chunk
// is read. An error is a fine outcome; a
// crash, a hang, a sanitizer finding or a result outside the input is not.
#include "fuzz/FuzzInput.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/Metadata.h"
#include "realmedia/RawAudio.h"
#include "realmedia/StreamDecoders.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool Inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

void Describe(std::string_view block) {
    std::string report;
    try {
        realmedia::DescribeVideo(block, report, ".");
    } catch (const realmedia::Error&) {
    }
    try {
        realmedia::DescribeAudio(block, report);
    } catch (const realmedia::Error&) {
    }
    try {
        realmedia::DescribeFileInfo(block, report);
    } catch (const realmedia::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto multi = realmedia::DecodeMultiRate(bytes)) {
        for (std::string_view block : multi->blocks) {
            if (!Inside(block, bytes)) {
                __builtin_trap();
            }
        }
        // Keeping a few blocks counts the others and reads the rest of the table alike.
        const auto few = realmedia::DecodeMultiRate(bytes, 3);
        if (!few || few->substreams != multi->blocks.size() || few->cut != multi->cut ||
            few->ruleSubstreams != multi->ruleSubstreams ||
            few->blocks.size() != std::min<std::size_t>(3, multi->blocks.size()) ||
            !std::equal(few->blocks.begin(), few->blocks.end(), multi->blocks.begin())) {
            __builtin_trap();
        }
    }
    Describe(bytes);
    const realmedia::LogicalStream logical = realmedia::DecodeLogicalStream(bytes);
    if (logical.propertiesAt > size || logical.dataOffsets.size() > logical.streams.size()) {
        __builtin_trap();
    }
    const realmedia::MetadataSection section = realmedia::DecodeMetadata(bytes);
    if (section.entries.size() > 10000 || section.wellFormed != section.problem.empty()) {
        __builtin_trap();
    }
    const realmedia::RawAudioHeader raw = realmedia::DecodeRawAudio(bytes);
    if (raw.cut && raw.cutAt > size) {
        __builtin_trap();
    }
    const realmedia::Input input = fuzz::InputOf(data, size);
    realmedia::FileReader file(input, 4096);
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    for (const realmedia::MdprHeader& mdpr : realmedia::ReadEveryMdpr(file)) {
        if (mdpr.typeSpecificData.size() > size) {
            __builtin_trap(); // read from beyond its chunk
        }
        Describe(mdpr.typeSpecificData);
    }
    if (trailer.metadata && trailer.metadata->wellFormed &&
        (trailer.metadata->begin > trailer.metadata->end || trailer.metadata->end > size)) {
        __builtin_trap();
    }
    return 0;
}
