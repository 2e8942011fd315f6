// SPDX-License-Identifier: GPL-3.0-or-later
// RealAudio's packet layouts (Int0, Int4, sipr, vbrs, vbrf) undone as the demuxer undoes them:
// files laid out here, their samples held against ffmpeg's md5 and ffprobe's nb_samples on the
// same file. The decoders of 28.8 and Sipro decode any bits, so their frames are random bytes: a
// byte out of place changes the samples. AAC and 14.4 are ffmpeg's own encodings. Skipped
// without ffmpeg and ffprobe.
#include "decode/FileDecode.h"
#include "realmedia/Input.h"
#include "rmwriter/RmWriter.h"
#include "tests/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Output(const std::string& command) {
    return testtools::CommandOutput(command).value_or(std::string());
}

bool HaveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
           std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

std::vector<std::string> RandomFrames(std::size_t count, std::size_t bytes) {
    std::mt19937 random(20250105);
    std::vector<std::string> frames(count, std::string(bytes, '\0'));
    for (std::string& frame : frames) {
        for (char& c : frame) {
            c = static_cast<char>(random() & 0xFFU);
        }
    }
    return frames;
}

// The frames of an ADTS stream, their 7- or 9-byte heads taken off.
std::vector<std::string> AdtsFrames(const std::string& adts) {
    std::vector<std::string> frames;
    std::size_t at = 0;
    while (at + 7 <= adts.size()) {
        const auto b = [&adts, at](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(adts[at + i]));
        };
        const std::size_t length = ((b(3) & 3U) << 11) | (b(4) << 3) | (b(5) >> 5);
        const std::size_t head = (b(1) & 1U) != 0 ? 7 : 9;
        if (length <= head || at + length > adts.size()) {
            break;
        }
        frames.push_back(adts.substr(at + head, length - head));
        at += length;
    }
    return frames;
}

// A file of one audio stream whose packets carry the frames as the fields lay them out.
// A packet numbered lost is left out.
std::string AudioFile(const rmwriter::RealAudioFields& fields,
                      const std::vector<std::string>& frames, int lost) {
    rmwriter::RmBuilder b;
    rmwriter::MdprFields stream;
    stream.streamName = "Audio Stream";
    stream.mimeType = "audio/x-pn-realaudio";
    stream.typeSpecific = rmwriter::RealAudioBlock(fields);
    b.streams = {stream};
    std::int32_t timestamp = 0;
    int number = 0;
    for (const rmwriter::AudioPayload& payload : rmwriter::InterleaveAudio(fields, frames)) {
        timestamp += 20;
        if (number++ == lost) {
            continue;
        }
        rmwriter::Packet packet;
        packet.timestamp = timestamp - 20;
        packet.payloadBytes = static_cast<std::int32_t>(payload.bytes.size());
        packet.payload = payload.bytes;
        packet.flags = payload.blockStart ? 2 : 0;
        b.packets.push_back(packet);
    }
    return b.Build();
}

struct Oracle {
    std::int64_t samples = 0;
    std::string md5;
};

Oracle Ffmpegs(const std::string& path) {
    Oracle oracle;
    std::istringstream counts(Output("ffprobe -v error -select_streams a:0 -show_entries "
                                     "frame=nb_samples -of csv=p=0 '" +
                                     path + "'"));
    std::int64_t n = 0;
    while (counts >> n) {
        oracle.samples += n;
    }
    const std::string md5 = Output("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f md5 -");
    if (md5.rfind("MD5=", 0) == 0) {
        oracle.md5 = md5.substr(4, 32);
    }
    return oracle;
}

TEST(AudioLayoutTest, SamplesAreFfmpegsForEachInterleaver) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const rmwriter::TempDir dir;
    const std::string aac =
        Output("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
               "-ac 2 -c:a aac -b:a 96k -f adts -");
    const std::vector<std::string> aacFrames = AdtsFrames(aac);
    ASSERT_GT(aacFrames.size(), 100U);
    // AAC LC, 44.1 kHz, two channels; the byte before it says what follows.
    const std::string aacConfig = std::string("\x02\x12\x10", 3);
    // A raw muxer writes the encoder's 20-byte frames one after the other.
    const std::string lpc =
        Output("ffmpeg -v error -f lavfi -i sine=frequency=300:sample_rate=8000:"
               "duration=3 -c:a real_144 -f s16le -");
    ASSERT_EQ(lpc.size() % 20, 0U);
    std::vector<std::string> lpcFrames;
    for (std::size_t at = 0; at < lpc.size(); at += 20) {
        lpcFrames.push_back(lpc.substr(at, 20));
    }
    ASSERT_GT(lpcFrames.size(), 100U);

    struct Case {
        const char* name;
        rmwriter::RealAudioFields fields;
        std::vector<std::string> frames;
        int lost = -1;
    };
    const auto fields = [](int version, const char* codec, const char* interleaver, int flavour,
                           int coded, int h, int w, int sps, int rate, int channels,
                           std::optional<std::string> codecData = {}) {
        rmwriter::RealAudioFields f;
        f.version = version;
        f.codec = codec;
        f.interleaver = interleaver;
        f.flavour = flavour;
        f.codedFrameBytes = coded;
        f.subPacketH = h;
        f.frameBytes = w;
        f.subPacketBytes = sps;
        f.sampleRate = rate;
        f.channels = channels;
        f.codecData = std::move(codecData);
        return f;
    };
    std::vector<Case> cases = {
        // 28.8's own layout: 38-byte frames, 12 packets of 228 bytes to a block.
        {"28_8 Int4 ra4", fields(4, "28_8", "Int4", 2, 38, 12, 228, 0, 8000, 1),
         RandomFrames(72 * 3 + 5, 38)},
        {"28_8 Int4 ra5", fields(5, "28_8", "Int4", 2, 38, 12, 228, 0, 8000, 1),
         RandomFrames(72 * 2, 38)},
        // A block that lost a packet is dropped whole; the next one plays.
        {"28_8 Int4 a packet lost", fields(4, "28_8", "Int4", 2, 38, 12, 228, 0, 8000, 1),
         RandomFrames(72 * 3, 38), 17},
        // Sipro at 8.5 and 16 kbit/s: frames of 19 and 20 bytes, the nibble blocks swapped.
        {"sipr 8k5", fields(5, "sipr", "sipr", 1, 0, 12, 76, 0, 8000, 1, ""),
         RandomFrames(48 * 3, 19)},
        {"sipr 16k", fields(4, "sipr", "sipr", 3, 0, 12, 80, 0, 16000, 1, ""),
         RandomFrames(48 * 3 + 7, 20)},
        {"raac vbrs", fields(5, "raac", "vbrs", 0, 0, 1, 0, 0, 44100, 2, aacConfig), aacFrames},
        {"racp vbrf", fields(5, "racp", "vbrf", 0, 0, 1, 0, 0, 44100, 2, aacConfig), aacFrames},
        {"lpcJ Int0", fields(4, "lpcJ", "Int0", 0, 20, 1, 240, 0, 8000, 1), lpcFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / "layout.rm";
        rmwriter::WriteFileBytes(path, AudioFile(c.fields, c.frames, c.lost));
        const Oracle ffmpeg = Ffmpegs(path.string());
        ASSERT_GT(ffmpeg.samples, 0);
        ASSERT_EQ(ffmpeg.md5.size(), 32U);
        const decode::FileDecodeResult result =
            decode::DecodeFile(realmedia::Input::Open(path.string()), decode::DecodeOptions{});
        ASSERT_EQ(result.streams.size(), 1U);
        const decode::StreamSummary& audio = result.streams[0];
        EXPECT_TRUE(audio.hasDecoder) << audio.noDecoder;
        EXPECT_EQ(audio.errors, 0);
        EXPECT_EQ(audio.samples, ffmpeg.samples);
        EXPECT_EQ(audio.md5, ffmpeg.md5);
    }
}

} // namespace

namespace {

TEST(AudioLayoutTest, LosslessStreamsGoToTheirDecoder) {
    // RealAudio Lossless has no encoder to make a fixture with: its block and frames of random
    // bytes, which the decoder refuses as ffmpeg's decoding of the same file does, frame by frame.
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    rmwriter::RmBuilder b;
    rmwriter::MdprFields stream;
    stream.streamName = "Audio Stream";
    stream.mimeType = "audio/x-ralf-mpeg4-generic";
    // "LSD:", version 1.3, channels, bits, sample rate, the largest frame.
    stream.typeSpecific = rmwriter::ByteWriter()
                              .Raw("LSD:")
                              .BE16(0x103)
                              .BE16(0)
                              .BE16(2)
                              .BE16(16)
                              .BE32(44100)
                              .BE32(4096)
                              .BE32(0)
                              .Bytes();
    b.streams = {stream};
    std::int32_t timestamp = 0;
    for (const std::string& frame : RandomFrames(50, 700)) {
        rmwriter::Packet packet;
        packet.timestamp = timestamp;
        packet.payloadBytes = 700;
        packet.payload = frame;
        packet.flags = 2;
        b.packets.push_back(packet);
        timestamp += 90;
    }
    const rmwriter::TempDir dir;
    const std::filesystem::path path = dir / "ralf.rm";
    rmwriter::WriteFileBytes(path, b.Build());
    std::istringstream lines(Output("ffmpeg -v error -i '" + path.string() + "' -f null - 2>&1"));
    std::int64_t refused = 0;
    for (std::string line; std::getline(lines, line);) {
        refused += line.find("Error while decoding") != std::string::npos ? 1 : 0;
    }
    const decode::FileDecodeResult result =
        decode::DecodeFile(realmedia::Input::Open(path.string()), decode::DecodeOptions{});
    ASSERT_EQ(result.streams.size(), 1U);
    const decode::StreamSummary& audio = result.streams[0];
    EXPECT_EQ(audio.codec, "ralf");
    EXPECT_TRUE(audio.hasDecoder) << audio.noDecoder;
    EXPECT_EQ(audio.frames, 50);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(audio.errors, refused);
}

} // namespace
