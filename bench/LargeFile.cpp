// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/LargeFile.h"

#include "realmedia/Checked.h"
#include "realmedia/ReadHeader.h"

#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

constexpr std::int32_t kAudioStream = 0;
constexpr std::int32_t kVideoStream = 1;
constexpr std::int32_t kFrameMs = 40; // 25 frames per second
constexpr std::int32_t kKeyframeEvery = 50;
constexpr std::int32_t kAudioPayload = 640; // one cook superblock slice every 80 ms
constexpr std::int32_t kPacketHeader = 12;

struct PacketHead {
    std::int32_t stream;
    std::int32_t timestamp;
    std::int32_t payload;
    bool keyframe;
    // A video packet's part of its frame: part of parts, the frame's payload bytes before this
    // packet, and the frame's payload bytes in all its packets.
    std::int32_t part = 0;
    std::int32_t parts = 1;
    std::int32_t frameBefore = 0;
    std::int32_t framePayload = 0;
    std::int32_t picture = 0; // the frame's number, modulo 256
};

// Walks the packets of a file of about `packets` packets in file order. Deterministic, so that a
// first pass can size the file and a second pass writes it.
template <typename Visit>
void EachPacket(std::int32_t packets, Visit&& visit) {
    std::mt19937 random(20240601);
    std::int32_t written = 0;
    std::int32_t timestamp = 0;
    std::int32_t sceneBase = 600;
    for (std::int32_t frame = 0; written < packets; ++frame) {
        // A pause in the recording every 200,000 packets or so: the clock jumps a few seconds.
        if (frame > 0 && frame % 80000 == 0) {
            timestamp += 3000 + static_cast<std::int32_t>(random() % 7000);
        }
        // Scenes of a few seconds each move the typical frame size up and down.
        if (frame % 125 == 0) {
            sceneBase = 200 + static_cast<std::int32_t>(random() % 1400);
        }
        if (frame % 2 == 0) {
            visit(PacketHead{kAudioStream, timestamp, kAudioPayload, false});
            ++written;
        }
        const bool keyframe = frame % kKeyframeEvery == 0;
        const std::int32_t parts = keyframe ? 4 : 1 + static_cast<std::int32_t>(random() % 3);
        std::array<std::int32_t, 4> sizes{};
        std::int32_t framePayload = 0;
        for (std::int32_t part = 0; part < parts; ++part) {
            sizes[static_cast<std::size_t>(part)] =
                keyframe ? 3000 + static_cast<std::int32_t>(random() % 1001)
                         : 100 + static_cast<std::int32_t>(random() %
                                                           static_cast<std::uint32_t>(sceneBase));
            framePayload += sizes[static_cast<std::size_t>(part)];
        }
        std::int32_t before = 0;
        for (std::int32_t part = 0; part < parts; ++part) {
            const std::int32_t size = sizes[static_cast<std::size_t>(part)];
            visit(PacketHead{kVideoStream, timestamp, size, keyframe, part, parts, before,
                             framePayload, frame % 256});
            before += size;
            ++written;
        }
        timestamp += kFrameMs;
    }
}

struct Totals {
    std::int32_t packets = 0;
    std::int64_t packetBytes = 0;
    std::int64_t videoBytes = 0;
    std::int64_t audioBytes = 0;
    std::int32_t durationMs = 0;
    std::int32_t maxPacket = 0;
    std::int64_t keyframes = 0; // video frames that start with a keyframe packet: indexed
};

// The subpacket header a RealVideo producer writes at the start of a video packet's payload,
// and in a frame's first packet the first byte of its RV40 slice header (type bits 0, an I
// picture, for a keyframe, else 2, a P picture). A frame in one packet is whole; a frame over
// several is in parts, of which the last ends it; the low six bits of a part's first byte count
// the frame's packets after the first. Each part's header has 7 bytes, its numbers 14 bits: a
// frame holds at most 4 x 4,000 bytes.
std::string VideoSubpacket(const PacketHead& p) {
    const std::string slice(1, p.keyframe ? '\x00' : '\x40');
    if (p.parts == 1) {
        return rmwriter::VideoWhole(slice);
    }
    constexpr std::int32_t kPartHeader = 7;
    const bool last = p.part + 1 == p.parts;
    const auto total = static_cast<std::uint32_t>(p.framePayload - kPartHeader * p.parts);
    // A part says where it begins in the frame; the last part says how long it is instead.
    const auto second = static_cast<std::uint32_t>(last ? p.payload - kPartHeader
                                                        : p.frameBefore - kPartHeader * p.part);
    std::string header(1, static_cast<char>((last ? 0x80 : 0x00) | (p.parts - 1)));
    header += static_cast<char>(p.part + 1);
    header += rmwriter::SubpacketNumber(total) + rmwriter::SubpacketNumber(second);
    header += static_cast<char>(p.picture);
    return p.part == 0 ? header + slice : header;
}

// The index of the video stream has an entry for the first packet of every keyframe.
bool StartsKeyframe(const PacketHead& p, std::int32_t& lastKeyframeTime) {
    if (p.stream != kVideoStream || !p.keyframe || p.timestamp == lastKeyframeTime) {
        return false;
    }
    lastKeyframeTime = p.timestamp;
    return true;
}

std::int64_t IndexBytes(const Totals& t) {
    return 20 + 14 * t.keyframes;
}

Totals Measure(std::int32_t packets) {
    Totals t;
    std::int32_t lastKeyframeTime = -1;
    EachPacket(packets, [&](const PacketHead& p) {
        t.keyframes += StartsKeyframe(p, lastKeyframeTime) ? 1 : 0;
        ++t.packets;
        t.packetBytes += kPacketHeader + p.payload;
        (p.stream == kVideoStream ? t.videoBytes : t.audioBytes) += kPacketHeader + p.payload;
        t.durationMs = p.timestamp + kFrameMs;
        t.maxPacket = std::max(t.maxPacket, kPacketHeader + p.payload);
    });
    return t;
}

std::int32_t BitsPerSecond(std::int64_t bytes, std::int32_t durationMs) {
    return static_cast<std::int32_t>(bytes * 8 * 1000 / durationMs);
}

// The header chunks, with DATA's own size and packet count filled in as a writer would.
std::string HeaderBytes(const Totals& t) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.cont->title = "Evening news, archived broadcast";
    b.cont->author = "Korvane benchmark";
    b.prop.numPackets = t.packets;
    b.prop.duration = t.durationMs;
    b.prop.maxPacketSize = t.maxPacket;
    b.prop.avgPacketSize = static_cast<std::int32_t>(t.packetBytes / t.packets);
    b.prop.avgBitRate = BitsPerSecond(t.packetBytes, t.durationMs);
    b.prop.maxBitRate = b.prop.avgBitRate * 2;
    rmwriter::MdprFields& audio = b.streams[0];
    audio.duration = t.durationMs;
    audio.avgBitRate = audio.maxBitRate = BitsPerSecond(t.audioBytes, t.durationMs);
    rmwriter::MdprFields& video = b.streams[1];
    video.duration = t.durationMs;
    video.maxPacketSize = t.maxPacket;
    video.avgBitRate = BitsPerSecond(t.videoBytes, t.durationMs);
    video.maxBitRate = video.avgBitRate * 3;
    video.typeSpecific = rmwriter::VideoBlock(640, 480, 25, 0);

    // The index follows the packets.
    b.prop.indexOffset = realmedia::CheckedNarrow<std::int32_t>(
        std::ssize(b.Build()) + t.packetBytes, "the index offset");
    std::string bytes = b.Build();
    // Built without packets, so the 18-byte DATA header is last: size at +4, count at +10.
    const std::size_t data = bytes.size() - 18;
    const std::string size = rmwriter::Int32Bytes(18 + t.packetBytes);
    const std::string count = rmwriter::Int32Bytes(t.packets);
    bytes.replace(data + 4, 4, size);
    bytes.replace(data + 10, 4, count);
    return bytes;
}

void Write(const std::filesystem::path& path, std::int32_t packets, const Totals& totals) {
    const std::filesystem::path partial = path.string() + ".part" + std::to_string(::getpid());
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot create " + partial.string());
    }
    std::vector<char> buffer;
    const auto flush = [&] {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
            std::fclose(out);
            throw std::runtime_error("cannot write " + partial.string());
        }
        buffer.clear();
    };
    const std::string header = HeaderBytes(totals);
    buffer.assign(header.begin(), header.end());

    // Payload bytes that are not all alike, taken at varying offsets.
    std::array<char, 8192> noise{};
    std::mt19937 random(7);
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    std::size_t noiseAt = 0;
    constexpr std::size_t kFlushAt = 1 << 20;
    std::vector<rmwriter::IndexEntry> index;
    std::int32_t lastKeyframeTime = -1;
    std::int64_t offset = static_cast<std::int64_t>(header.size());
    std::int64_t number = 0;
    EachPacket(packets, [&](const PacketHead& p) {
        if (StartsKeyframe(p, lastKeyframeTime)) {
            index.push_back({p.timestamp, offset, number});
        }
        offset += kPacketHeader + p.payload;
        ++number;
        rmwriter::ByteWriter head;
        head.BE16(0).BE16(kPacketHeader + p.payload).BE16(p.stream).BE32(p.timestamp);
        head.U8(0).U8(p.keyframe ? 2 : 0); // packet group, keyframe flag
        buffer.insert(buffer.end(), head.Bytes().begin(), head.Bytes().end());
        noiseAt = (noiseAt + 977) % (noise.size() - 4096);
        const std::size_t payloadAt = buffer.size();
        buffer.insert(buffer.end(), noise.begin() + static_cast<std::ptrdiff_t>(noiseAt),
                      noise.begin() + static_cast<std::ptrdiff_t>(noiseAt) + p.payload);
        if (p.stream == kVideoStream) {
            const std::string subpacket = VideoSubpacket(p);
            std::copy(subpacket.begin(), subpacket.end(),
                      buffer.begin() + static_cast<std::ptrdiff_t>(payloadAt));
        }
        if (buffer.size() >= kFlushAt) {
            flush();
        }
    });
    flush();
    const std::string indexChunk = rmwriter::IndexChunk(kVideoStream, index, 0);
    buffer.assign(indexChunk.begin(), indexChunk.end());
    flush();
    if (std::fclose(out) != 0) {
        throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, path);
}

} // namespace

std::filesystem::path FileOfPackets(std::int32_t packets) {
    static std::map<std::int32_t, std::filesystem::path> made;
    if (const auto found = made.find(packets); found != made.end()) {
        return found->second;
    }
    const Totals totals = Measure(packets);
    const auto expectedSize = realmedia::CheckedNarrow<std::uintmax_t>(
        std::ssize(HeaderBytes(totals)) + totals.packetBytes + IndexBytes(totals), "the file size");
    const auto dir = std::filesystem::temp_directory_path() / "korvane-bench";
    std::filesystem::create_directories(dir);
    auto path = dir / ("broadcast-rv40-" + std::to_string(packets) + ".rm");
    std::error_code error;
    if (std::filesystem::file_size(path, error) != expectedSize || error) {
        std::fprintf(stderr, "writing %s (%d packets) ...\n", path.c_str(), totals.packets);
        Write(path, packets, totals);
    }
    made.emplace(packets, path);
    return path;
}

std::filesystem::path LargeFile() {
    return FileOfPackets(1'000'000);
}

const std::vector<std::uint8_t>& FortySeconds() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(FileOfPackets(1'500), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

realmedia::ScanParams ParamsOf(const std::filesystem::path& path) {
    realmedia::ScanParams params;
    std::string report;
    realmedia::ReadHeader(realmedia::Input::Open(path.string()), 1, report, params);
    return params;
}

} // namespace bench
