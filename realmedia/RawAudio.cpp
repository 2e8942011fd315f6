// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/RawAudio.h"

#include "realmedia/ByteCursor.h"

namespace realmedia {

namespace {

std::string Text8(ByteCursor& in, const char* field) {
    const std::uint8_t length = in.Length8(field);
    return std::string(in.Bytes(length, field));
}

void ContentTexts(ByteCursor& in, RawAudioHeader& h) {
    h.title = Text8(in, "title");
    h.author = Text8(in, "author");
    h.copyright = Text8(in, "copyright");
    h.comment = Text8(in, "comment");
}

// Version 3: the header size after it counts from offset 8; the texts follow ten bytes of
// codec details, then an optional codec name (a byte, then a length-prefixed text).
void Version3(ByteCursor& in, RawAudioHeader& h) {
    const std::uint16_t headerSize = in.Unsigned16("header size");
    const std::uint64_t start = in.Position();
    in.Skip(14, "codec details");
    ContentTexts(in, h);
    h.codec = "lpcJ";
    if (in.Whole() && start + headerSize >= in.Position() + 2) {
        in.Length8("codec name");
        h.codec = Text8(in, "codec name");
    }
    h.sampleRate = 8000;
    h.channels = 1;
    h.dataStart = start + headerSize;
}

// Versions 4 and 5: a fixed part of codec details, the codec as a length-prefixed text (4) or
// four bytes (5), then three bytes and the four texts. (Inside an RMF container some codecs
// keep set-up data here; a raw file has none.)
void Version4Or5(ByteCursor& in, RawAudioHeader& h) {
    in.Skip(2, "reserved");
    in.Skip(4, "header tag");
    h.dataSize = in.Unsigned32("data size");
    const std::uint64_t sizeFrom = in.Position();
    in.Unsigned16("second version");
    const std::uint32_t headerSize = in.Unsigned32("header size");
    h.dataStart = sizeFrom + static_cast<std::uint64_t>(headerSize);
    h.flavour = in.Unsigned16("flavour");
    in.Skip(4 + 4 + 4 + 4, "frame sizes");
    in.Skip(2 + 2 + 2 + 2, "interleaving");
    if (h.version == 5) {
        in.Skip(6, "sample rate details");
    }
    h.sampleRate = in.Unsigned16("sample rate");
    in.Skip(4, "sample size");
    h.channels = in.Unsigned16("channels");
    if (h.version == 5) {
        in.Skip(4, "interleaver");
        h.codec = std::string(in.Bytes(4, "codec"));
    } else {
        Text8(in, "interleaver");
        h.codec = Text8(in, "codec");
    }
    in.Skip(3, "codec flags");
    ContentTexts(in, h);
}

} // namespace

bool StartsRawAudio(std::string_view head) {
    return head.substr(0, 4) == std::string_view(".ra\xfd", 4);
}

RawAudioHeader DecodeRawAudio(std::string_view bytes) {
    ByteCursor in = CursorOver(bytes);
    RawAudioHeader h;
    in.Skip(4, "identifier");
    h.version = in.Unsigned16("version");
    if (h.version == 3) {
        Version3(in, h);
    } else if (h.version == 4 || h.version == 5) {
        Version4Or5(in, h);
    }
    if (const std::optional<ShortRead>& cut = in.Short()) {
        h.cut = true;
        h.cutAt = cut->offset;
        h.cutField = cut->field;
    }
    return h;
}

} // namespace realmedia
