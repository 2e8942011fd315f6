// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a decoder needs to know of a stream, read from its MDPR chunk's type-specific block: the
// codec, its codec data, and for RealAudio how the packets interleave the codec's frames.
namespace decode {

enum class Codec : std::uint8_t {
    None, // not a codec Korvane decodes: a logical stream, an event stream, an unknown codec
    RV10,
    RV20,
    RV30,
    RV40,
    Cook,
    Atrac3,
    Sipr,
    Ra288,
    Ra144,
    Ac3,
    Aac,
    Ralf,
};

// How RealAudio packets carry the codec's frames.
enum class Interleave : std::uint8_t {
    None,   // "Int0": each packet is the codec's data as it is
    Genr,   // "genr": sub_packet_h packets hold frames of subPacketBytes spread across them
    Int4,   // "Int4": 28.8's interleaving of codedFrameBytes frames over sub_packet_h packets
    Sipr,   // "sipr": sub_packet_h packets, then the nibble blocks swapped back
    Vbr,    // "vbrs", "vbrf": each packet a count and lengths, then that many frames
    Unknown // an interleaver Korvane does not know
};

struct StreamSetup {
    Codec codec = Codec::None;
    std::string fourcc;                  // as the block names it: "RV40", "cook", "dnet" ...
    std::vector<std::uint8_t> extradata; // the codec data handed to the decoder
    // Video.
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // Audio.
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t flavour = 0;
    Interleave interleave = Interleave::None;
    std::string interleaver; // its four letters as the block names them
    std::uint32_t codedFrameBytes = 0;
    std::uint16_t subPacketH = 0;     // the packets one interleaved block spans
    std::uint16_t frameBytes = 0;     // each packet's share of a block
    std::uint16_t subPacketBytes = 0; // genr: the unit the packets are interleaved in
    std::uint32_t blockAlign = 0;     // the bytes of each frame handed to the decoder
};

// The setup of a type-specific block: a RealVideo block (its length, "VIDO", the codec, size,
// frame rate, then the codec data) or a RealAudio one (".ra\xfd", version 3, 4 or 5). Codec None
// for anything else, or a block too short for its fields.
StreamSetup ReadStreamSetup(std::string_view block);

// A short name of the codec: "rv40", "cook", "ac3" ... "none".
const char* CodecName(Codec codec);

} // namespace decode
