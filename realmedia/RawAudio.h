// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A raw RealAudio file: no RMF container, the audio header of versions 3, 4 or 5 at the start
// (".ra" and 0xFD, then the version), the audio data right after it.
namespace realmedia {

bool StartsRawAudio(std::string_view head); // the first four bytes are ".ra\xfd"

struct RawAudioHeader {
    std::uint16_t version = 0;
    std::string codec; // as stored: "lpcJ" for version 3, "dnet", "cook", "sipr" ...
    std::uint16_t flavour = 0;
    std::uint16_t channels = 0;
    std::uint16_t sampleRate = 0; // Hz
    std::string title, author, copyright, comment;
    std::uint64_t dataStart = 0; // where the header says the audio data begins
    std::uint64_t dataSize = 0;  // bytes of audio data the header announces (versions 4 and 5)
    bool cut = false;            // the bytes end inside the header
    std::uint64_t cutAt = 0;     // then: the offset of the first field that is missing
    const char* cutField = nullptr;
};

// Reads the header from the start of the file's bytes. A version other than 3, 4 or 5 gives
// only the version.
RawAudioHeader DecodeRawAudio(std::string_view bytes);

} // namespace realmedia
