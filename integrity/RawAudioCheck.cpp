// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/RawAudioCheck.h"

#include "realmedia/Metadata.h"
#include "realmedia/RawAudio.h"

#include <algorithm>
#include <string>

namespace integrity {

namespace {

// More than any header of the three versions holds, texts included.
constexpr std::uint64_t kHeaderBytes = 4096;

} // namespace

// Judges a raw RealAudio file by its header alone, and separately the metadata section at the end
// of a file. CheckRawAudio reads the start of the file once, decodes it, and then tests version,
// header and audio data in that order. Each test returns on failure, so the later ones can rely on
// what the earlier ones established, and one finding is added in every case.
void CheckRawAudio(realmedia::FileReader& file, Findings& findings) {
    const std::uint64_t size = file.Size();
    std::string head(static_cast<std::size_t>(std::min(size, kHeaderBytes)), '\0');
    file.ReadAt(0, reinterpret_cast<std::uint8_t*>(head.data()), head.size());
    const realmedia::RawAudioHeader h = realmedia::DecodeRawAudio(head);
    const std::string kind = "a raw RealAudio file, header version " + Num(h.version);
    if (h.version < 3 || h.version > 5) {
        findings.Add(Code::RawAudioHeader, 4,
                     kind + ", which is not one of the versions 3, 4 and 5 the check knows");
        return;
    }
    // Either the decoder ran out of bytes inside a field, or the header names a data start past
    // the end of the file.
    if (h.cut || h.dataStart > size) {
        const std::uint64_t at = h.cut ? h.cutAt : size;
        findings.Add(
            Code::RawAudioHeader, at,
            kind + ": the file ends inside its header" +
                (h.cut ? std::string(", in the ") + h.cutField + " at offset " + Num(at)
                       : ", which says the audio data begins at offset " + Num(h.dataStart)));
        return;
    }
    // Cannot wrap, since a dataStart beyond size has returned above.
    const std::uint64_t present = size - h.dataStart;
    if (h.dataSize > present) {
        findings.Add(Code::RawAudioData, size,
                     kind + ": the file ends after " + Plural(present, "byte", "bytes") +
                         " of the " + Plural(h.dataSize, "byte", "bytes") +
                         " of audio data its header announces");
        return;
    }
    // A dataSize of 0 passes the test above whatever is present, so the text then gives the bytes
    // found instead.
    findings.Add(Code::RawAudio, 0,
                 kind + " (codec " + h.codec + "): its header and " +
                     (h.dataSize != 0 ? "the audio data it announces are whole"
                                      : Plural(present, "byte", "bytes") + " of audio data") +
                     "; it has no chunks or packets to check");
}

void CheckMetadata(realmedia::FileReader& file, Findings& findings) {
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    // A file without a metadata section gets no finding.
    if (trailer.metadata && !trailer.metadata->wellFormed) {
        findings.Add(Code::Metadata, trailer.metadata->begin,
                     "the metadata section at the end of the file is broken: " +
                         trailer.metadata->problem);
    }
}

} // namespace integrity
