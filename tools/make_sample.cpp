// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the sample RealMedia file that the build puts beside the program: two minutes of
// RealVideo at 25 frames per second in a few scenes of different bitrates, with a keyframe every
// four seconds, interleaved RealAudio, and a file-information stream.

#include "rmwriter/RmWriter.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <random>

namespace {

constexpr std::int32_t kDurationMs = 120000;
constexpr std::int32_t kFrameMs = 40;
constexpr std::int32_t kKeyframeEvery = 100;
constexpr std::int32_t kMaxPayload = 1400;
constexpr std::int32_t kAudioEveryMs = 100;
constexpr std::int32_t kAudioPayload = 788; // 64 kbit/s with the packet headers

struct Scene {
    std::int32_t endMs;
    std::int32_t bitsPerSecond;
};

// Opening titles, a talk, a chase, a calm stretch, the finale and the credits.
constexpr Scene kScenes[] = {
    {15000, 210000}, {40000, 300000},  {62000, 500000},
    {80000, 250000}, {104000, 470000}, {kDurationMs, 150000},
};

std::int32_t SceneBitrate(std::int32_t timeMs) {
    for (const Scene& scene : kScenes) {
        if (timeMs < scene.endMs) {
            return scene.bitsPerSecond;
        }
    }
    return kScenes[std::size(kScenes) - 1].bitsPerSecond;
}

rmwriter::RmBuilder SampleFile() {
    std::mt19937 random(20240501);
    std::uniform_real_distribution<double> noise(0.75, 1.25);

    rmwriter::RmBuilder b;
    std::int64_t videoBytes = 0;
    std::int64_t allBytes = 0;
    std::int32_t maxPacket = 0;
    std::int32_t nextAudio = 0;
    const auto add = [&](const rmwriter::Packet& packet) {
        b.packets.push_back(packet);
        allBytes += 12 + packet.payloadBytes;
        maxPacket = std::max(maxPacket, 12 + packet.payloadBytes);
    };
    for (std::int32_t frame = 0; frame * kFrameMs < kDurationMs; ++frame) {
        const std::int32_t time = frame * kFrameMs;
        for (; nextAudio <= time; nextAudio += kAudioEveryMs) {
            add({0, nextAudio, kAudioPayload, {}, 0, 2});
        }
        // A keyframe holds a whole picture, about six ordinary frames; the others give up a
        // little so that the scene keeps its bitrate.
        const bool keyframe = frame % kKeyframeEvery == 0;
        const double average = SceneBitrate(time) / 8.0 / (1000.0 / kFrameMs);
        const auto bytes =
            static_cast<std::int32_t>(average * (keyframe ? 6.0 : 0.95) * noise(random));
        for (std::int32_t left = bytes; left > 0; left -= kMaxPayload + 12) {
            const std::int32_t payload = std::clamp(left - 12, 1, kMaxPayload);
            add({1, time, payload, {}, 0, static_cast<std::uint8_t>(keyframe ? 2 : 0)});
            videoBytes += 12 + payload;
        }
    }

    const auto videoBitrate = static_cast<std::int32_t>(videoBytes * 8 * 1000 / kDurationMs);
    const auto allBitrate = static_cast<std::int32_t>(allBytes * 8 * 1000 / kDurationMs);
    const auto avgPacket = static_cast<std::int32_t>(allBytes / std::ssize(b.packets));
    b.prop.maxBitRate = 680000 + 64000;
    b.prop.avgBitRate = allBitrate;
    b.prop.maxPacketSize = maxPacket;
    b.prop.avgPacketSize = avgPacket;
    b.prop.duration = kDurationMs;
    b.prop.preroll = 3000;
    b.prop.flags = 9;

    rmwriter::ContFields cont;
    cont.title = "Korvane Sample";
    cont.author = "Korvane";
    cont.copyright = "(C) Korvane, free to use";
    cont.comment = "Two generated minutes in six scenes, to try the analysis on";
    b.cont = cont;

    rmwriter::MdprFields audio;
    audio.streamNumber = 0;
    audio.maxBitRate = audio.avgBitRate = 64000;
    audio.maxPacketSize = audio.avgPacketSize = 12 + kAudioPayload;
    audio.preroll = 3000;
    audio.duration = kDurationMs;
    audio.streamName = "Audio Stream";
    audio.mimeType = "audio/x-pn-realaudio";
    audio.typeSpecific = rmwriter::AudioBlock(5, 44100, 2, "cook");

    rmwriter::MdprFields video;
    video.streamNumber = 1;
    video.maxBitRate = 680000;
    video.avgBitRate = videoBitrate;
    video.maxPacketSize = 12 + kMaxPayload;
    video.avgPacketSize = 12 + kMaxPayload / 2;
    video.preroll = 3000;
    video.duration = kDurationMs - kFrameMs;
    video.streamName = "Video Stream";
    video.mimeType = "video/x-pn-realvideo";
    video.typeSpecific = rmwriter::VideoBlock(640, 360, 25, 0);

    rmwriter::MdprFields info;
    info.streamNumber = 2;
    info.streamName = "File Info";
    info.mimeType = "logical-fileinfo";
    info.typeSpecific = rmwriter::FileInfoBlock({
        {"Title", 2, "Korvane Sample"},
        {"Author", 2, "Korvane"},
        {"Indexable", 0, rmwriter::Int32Bytes(1)},
    });

    b.streams = {audio, video, info};
    // An index of every keyframe, as a well-made file has, so that the sample checks "ok".
    b.AddIndex();
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: korvane-make-sample OUTPUT.rmvb\n";
        return 2;
    }
    try {
        SampleFile().WriteTo(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "korvane-make-sample: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
