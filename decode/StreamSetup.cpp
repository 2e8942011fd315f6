// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/StreamSetup.h"

#include <array>

namespace decode {

namespace {

// Reads the block front to back; a field beyond its end makes it fail.
class BlockReader {
public:
    explicit BlockReader(std::string_view block) : m_block(block) {}
    // Comparing n with what is left, instead of adding it to m_at, keeps a huge n read from the
    // block from wrapping around. A failure moves the position to the end and m_failed is never
    // cleared, so callers can read a run of fields and ask Failed() once afterwards.
    bool Skip(std::size_t n) {
        if (m_block.size() - m_at < n || m_at > m_block.size()) {
            m_failed = true;
            m_at = m_block.size();
            return false;
        }
        m_at += n;
        return true;
    }
    // Big-endian, for n up to 4: the bytes 1F 40 give 0x1F40, 8000. A field past the end gives 0,
    // which only Failed() tells from a stored 0.
    std::uint32_t Big(std::size_t n) {
        const std::size_t at = m_at;
        if (!Skip(n)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
            // which would set all the higher bits of value.
            value = (value << 8) | static_cast<std::uint8_t>(m_block[at + i]);
        }
        return value;
    }
    // The view points into the block and copies nothing, so it lives no longer than the block. A
    // length of 0 gives an empty view without failing.
    std::string_view Bytes(std::size_t n) {
        const std::size_t at = m_at;
        return Skip(n) ? m_block.substr(at, n) : std::string_view();
    }
    // One length byte, then that many characters. If the length byte itself is missing, Bytes(0)
    // succeeds but the reader stays failed.
    std::string_view Text8() { return Bytes(Big(1)); }
    // Cannot fail: m_at never passes the end, so at worst the view is empty.
    std::string_view Rest() {
        const std::string_view rest = m_block.substr(m_at);
        m_at = m_block.size();
        return rest;
    }
    bool Failed() const { return m_failed; }

private:
    std::string_view m_block;
    std::size_t m_at = 0;
    bool m_failed = false;
};

std::vector<std::uint8_t> BytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The frame sizes of the four flavours of Sipro.
constexpr std::array<std::uint32_t, 4> kSiprBlockBytes = {29, 19, 37, 20};

struct Fourcc {
    const char* text;
    Codec codec;
};
constexpr Fourcc kVideoCodecs[] = {
    {"RV10", Codec::RV10}, {"RV20", Codec::RV20}, {"RVTR", Codec::RV20},
    {"RV30", Codec::RV30}, {"RV40", Codec::RV40},
};
constexpr Fourcc kAudioCodecs[] = {
    {"cook", Codec::Cook},  {"atrc", Codec::Atrac3}, {"sipr", Codec::Sipr},
    {"28_8", Codec::Ra288}, {"lpcJ", Codec::Ra144},  {"14_4", Codec::Ra144},
    {"dnet", Codec::Ac3},   {"raac", Codec::Aac},    {"racp", Codec::Aac},
};

// The fields are read in their stored order, 26 bytes in all, before any is judged. A short block
// or another tag gives a default setup, not a partly filled one.
StreamSetup ReadVideo(std::string_view block) {
    StreamSetup setup;
    BlockReader in(block);
    in.Skip(4); // the block's length
    const std::string_view vido = in.Bytes(4);
    const std::string_view fourcc = in.Bytes(4);
    setup.width = static_cast<std::uint16_t>(in.Big(2));
    setup.height = static_cast<std::uint16_t>(in.Big(2));
    in.Skip(2 + 4 + 4); // bits per pixel, a zero, the frame rate
    if (in.Failed() || vido != "VIDO") {
        return StreamSetup{};
    }
    setup.fourcc = std::string(fourcc);
    setup.extradata = BytesOf(in.Rest());
    // With no match the codec stays None, while the fourcc, size and codec data remain for the
    // caller to report.
    for (const Fourcc& known : kVideoCodecs) {
        if (fourcc == known.text) {
            setup.codec = known.codec;
        }
    }
    if (setup.extradata.size() < 8) {
        setup.codec = Codec::None; // every RealVideo decoder needs 8 bytes of codec data
    }
    return setup;
}

StreamSetup ReadAudio(std::string_view block) {
    StreamSetup setup;
    BlockReader in(block);
    in.Skip(4); // ".ra\xfd"
    const std::uint32_t version = in.Big(2);
    if (version == 3) {
        // RealAudio 1.0 (14.4): 8 kHz mono, each packet the codec's frames as they are.
        setup.codec = in.Failed() ? Codec::None : Codec::Ra144;
        setup.fourcc = "lpcJ";
        setup.sampleRate = 8000;
        setup.channels = 1;
        setup.blockAlign = 20;
        return setup;
    }
    // A block too short to hold a version reads as 0 and also leaves here, with codec None.
    if (version != 4 && version != 5) {
        return setup;
    }
    in.Skip(2 + 4 + 4 + 2 + 4); // unused, ".ra4", data size, version 2, header size
    setup.flavour = static_cast<std::uint16_t>(in.Big(2));
    setup.codedFrameBytes = in.Big(4);
    in.Skip(4 + 4 + 4);
    setup.subPacketH = static_cast<std::uint16_t>(in.Big(2));
    setup.frameBytes = static_cast<std::uint16_t>(in.Big(2));
    setup.subPacketBytes = static_cast<std::uint16_t>(in.Big(2));
    in.Skip(2);
    // Version 5 has six more bytes here; without this skip the sample rate and every field after
    // it would be read from the wrong place.
    if (version == 5) {
        in.Skip(6);
    }
    setup.sampleRate = in.Big(2);
    in.Skip(4);
    setup.channels = static_cast<std::uint16_t>(in.Big(2));
    std::string_view interleaver;
    std::string_view fourcc;
    // Version 5 stores both names as four bare characters, version 4 puts a length byte before
    // each, so "cook" takes five bytes there.
    if (version == 5) {
        interleaver = in.Bytes(4);
        fourcc = in.Bytes(4);
    } else {
        interleaver = in.Text8();
        fourcc = in.Text8();
    }
    if (in.Failed()) {
        return StreamSetup{};
    }
    setup.fourcc = std::string(fourcc);
    setup.interleaver = std::string(interleaver);
    for (const Fourcc& known : kAudioCodecs) {
        if (fourcc == known.text) {
            setup.codec = known.codec;
        }
    }
    // The names must match exactly, case included. An empty one, possible in version 4, becomes
    // Unknown.
    if (interleaver == "Int0") {
        setup.interleave = Interleave::None;
    } else if (interleaver == "genr") {
        setup.interleave = Interleave::Genr;
    } else if (interleaver == "Int4") {
        setup.interleave = Interleave::Int4;
    } else if (interleaver == "sipr") {
        setup.interleave = Interleave::Sipr;
    } else if (interleaver == "vbrs" || interleaver == "vbrf") {
        setup.interleave = Interleave::Vbr;
    } else {
        setup.interleave = Interleave::Unknown;
    }
    // Only these codecs have their codec data read. For the others the rest of the block is left
    // alone, so a cut-off tail does not void their setup.
    switch (setup.codec) {
    case Codec::Cook:
    case Codec::Atrac3:
    case Codec::Sipr:
    case Codec::Aac: {
        in.Skip(version == 5 ? 4 : 3);
        // The length comes from the block, and Bytes checks it against what is left before
        // anything is copied, so an oversized one gives an empty setup and no large allocation.
        const std::uint32_t length = in.Big(4);
        std::string_view data = in.Bytes(length);
        if (in.Failed()) {
            return StreamSetup{};
        }
        // remove_prefix on an empty view is undefined, hence the test.
        if (setup.codec == Codec::Aac && !data.empty()) {
            data.remove_prefix(1); // a byte before the AudioSpecificConfig
        }
        setup.extradata = BytesOf(data);
        break;
    }
    default:
        break;
    }
    // What one decoder frame measures comes from a different field for each codec. Sipr takes it
    // from the table by flavour: flavour 2 gives 37 bytes.
    switch (setup.codec) {
    case Codec::Ra288:
        setup.blockAlign = setup.codedFrameBytes;
        break;
    case Codec::Sipr:
        // This must come before the table is indexed, as flavour is any 16-bit number from the
        // block.
        if (setup.flavour >= kSiprBlockBytes.size()) {
            setup.codec = Codec::None; // a flavour Sipro does not have
            break;
        }
        setup.blockAlign = kSiprBlockBytes[setup.flavour];
        break;
    case Codec::Cook:
    case Codec::Atrac3:
        setup.blockAlign = setup.subPacketBytes;
        break;
    default:
        setup.blockAlign = setup.frameBytes;
        break;
    }
    return setup;
}

} // namespace

// The first four bytes choose the reader. A block shorter than that matches neither tag and ends
// in ReadVideo, which returns codec None.
StreamSetup ReadStreamSetup(std::string_view block) {
    if (block.substr(0, 4) == std::string_view(".ra\xfd", 4)) {
        return ReadAudio(block);
    }
    if (block.substr(0, 4) == "LSD:") {
        StreamSetup setup;
        setup.codec = Codec::Ralf;
        setup.fourcc = "LSD:";
        // The whole block, its "LSD:" tag included, is the codec data here. The sample rate and
        // channels are not read and stay 0.
        setup.extradata = BytesOf(block);
        return setup;
    }
    return ReadVideo(block);
}

const char* CodecName(Codec codec) {
    switch (codec) {
    case Codec::RV10:
        return "rv10";
    case Codec::RV20:
        return "rv20";
    case Codec::RV30:
        return "rv30";
    case Codec::RV40:
        return "rv40";
    case Codec::Cook:
        return "cook";
    case Codec::Atrac3:
        return "atrac3";
    case Codec::Sipr:
        return "sipr";
    case Codec::Ra288:
        return "ra_288";
    case Codec::Ra144:
        return "ra_144";
    case Codec::Ac3:
        return "ac3";
    case Codec::Aac:
        return "aac";
    case Codec::Ralf:
        return "ralf";
    case Codec::None:
        break;
    }
    return "none";
}

} // namespace decode
