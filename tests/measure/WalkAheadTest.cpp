// SPDX-License-Identifier: GPL-3.0-or-later
// The walk on several threads gives what the walk on one gives, to the byte: the packets in the
// same order, the same gaps and end, the same measurement, frames and buffer, on sound files and
// on files damaged before, at and after the points where the stretches begin.
#include "frames/FrameWalk.h"
#include "measure/FileMeasure.h"
#include "realmedia/Input.h"
#include "realmedia/ReadHeader.h"
#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using rmwriter::Packet;
using rmwriter::RmBuilder;

// 80 s of audio and RV40 video whose frames are whole, in two or three parts over packets, or two
// to a packet: every layout the stretches' threads read apart from the assembling.
RmBuilder Broadcast() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.prop.duration = 80000;
    int picture = 0;
    for (std::int32_t ms = 0; ms < 80000; ms += 40, ++picture) {
        const bool key = ms % 2000 == 0;
        const std::uint8_t type =
            key ? rmwriter::kRv40I : (picture % 3 == 0 ? rmwriter::kRv40B : rmwriter::kRv40P);
        const auto frame = static_cast<std::uint32_t>(300 + (ms / 1000 % 9) * 70 + (key ? 900 : 0));
        const std::string data = rmwriter::FrameData(type, frame);
        const auto videoPacket = [&](std::string payload, bool first) {
            Packet p;
            p.stream = 1;
            p.timestamp = ms;
            p.flags = key && first ? 0x02 : 0;
            p.payloadBytes = static_cast<std::int32_t>(payload.size());
            p.payload = std::move(payload);
            b.packets.push_back(std::move(p));
        };
        switch (picture % 4) {
        case 0:
            videoPacket(rmwriter::VideoWhole(data), true);
            break;
        case 1: {
            const std::uint32_t half = frame / 2;
            videoPacket(rmwriter::VideoPart(1, frame, 0, picture & 0xFF, data.substr(0, half)),
                        true);
            videoPacket(rmwriter::VideoLast(2, frame, picture & 0xFF, data.substr(half)), false);
            break;
        }
        case 2: {
            const std::uint32_t third = frame / 3;
            videoPacket(rmwriter::VideoPart(1, frame, 0, picture & 0xFF, data.substr(0, third)),
                        true);
            videoPacket(
                rmwriter::VideoPart(2, frame, third, picture & 0xFF, data.substr(third, third)),
                false);
            videoPacket(rmwriter::VideoLast(3, frame, picture & 0xFF, data.substr(2 * third)),
                        false);
            break;
        }
        default:
            videoPacket(rmwriter::VideoMultiple(static_cast<std::uint32_t>(ms), picture & 0xFF,
                                                data.substr(0, frame / 2)) +
                            rmwriter::VideoMultiple(static_cast<std::uint32_t>(ms + 20),
                                                    (picture + 1) & 0xFF, data.substr(frame / 2)),
                        true);
            break;
        }
        if (ms % 80 == 0) {
            Packet audio;
            audio.timestamp = ms;
            audio.payloadBytes = 400;
            b.packets.push_back(audio);
        }
    }
    b.AddIndex();
    return b;
}

// Every packet as the walk hands it on, and the frames and the buffer of the file.
class Recorder {
public:
    explicit Recorder(const std::vector<realmedia::MdprHeader>& streams)
        : m_walk(streams, 56000, 4000) {}

    void Packet(const realmedia::PacketHead& head, realmedia::FileReader& file) {
        m_walk.Packet(head, file);
        Seen(head);
    }
    std::int32_t Prepare(std::size_t k, const realmedia::PacketHead& head,
                         realmedia::FileReader& file) {
        return m_walk.Prepare(k, head, file);
    }
    void Reserve(std::size_t k, std::size_t packets) { m_walk.Reserve(k, packets); }
    void Replay(std::size_t k, const realmedia::PacketHead& head, std::uint16_t word) {
        m_walk.Replay(k, head, word);
        Seen(head);
        ++replayed;
    }

    std::vector<std::string> heads;
    std::int64_t replayed = 0;
    frames::FrameWalk& Walk() { return m_walk; }

private:
    void Seen(const realmedia::PacketHead& head) {
        heads.push_back(std::to_string(head.offset) + " " + std::to_string(head.objectVersion) +
                        " " + std::to_string(head.length) + " " + std::to_string(head.packetSize) +
                        " " + std::to_string(head.stream) + " " + std::to_string(head.timestamp) +
                        " " + std::to_string(head.flags) + " " + std::to_string(head.group));
    }

    frames::FrameWalk m_walk;
};

struct Walked {
    measure::FileFigures figures;
    std::vector<frames::StreamFrames> frames;
    frames::BufferFigures buffer;
    std::vector<std::string> heads;
    std::int64_t replayed = 0;
};

Walked WalkWith(const std::string& bytes, const std::vector<realmedia::MdprHeader>& streams,
                std::size_t stretches) {
    const realmedia::Input input = realmedia::Input::Viewing(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "broadcast.rm");
    Recorder recorder(streams);
    Walked walked;
    walked.figures = measure::MeasureFileWith(input, 1000, {}, nullptr, recorder, stretches);
    walked.frames = recorder.Walk().Finish();
    walked.buffer = recorder.Walk().Buffer().Figures();
    walked.heads = std::move(recorder.heads);
    walked.replayed = recorder.replayed;
    return walked;
}

std::vector<realmedia::MdprHeader> StreamsOf(const std::string& bytes) {
    const realmedia::Input input = realmedia::Input::Viewing(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "broadcast.rm");
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(input);
    return {chunks.slots[0], chunks.slots[1]};
}

TEST(WalkAhead, GivesWhatTheWalkOnOneThreadGivesOnSoundAndDamagedFiles) {
    const RmBuilder sound = Broadcast();
    const std::string bytes = sound.Build();
    const std::vector<std::uint64_t> offsets = sound.PacketOffsets();
    const std::uint64_t dataAt = offsets.front();
    const std::uint64_t dataEnd = sound.PacketsEnd();
    const auto at = [&](double share) {
        return dataAt + static_cast<std::uint64_t>(static_cast<double>(dataEnd - dataAt) * share);
    };
    const auto zeros = [&](std::uint64_t from, std::uint64_t count) {
        std::string damaged = bytes;
        damaged.replace(from, count, count, '\0');
        return damaged;
    };
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases{{"sound", bytes}};
    // Damage just before, at and after each point where a stretch of 1, 2 or 3 begins, and far
    // from them: the walk resyncs there, and a stretch that begins inside it or is passed by is
    // dropped.
    for (const double share :
         {0.05, 0.20, 0.21, 0.28, 0.29, 0.30, 0.44, 0.45, 0.47, 0.60, 0.736, 0.74, 0.99}) {
        cases.push_back({"zeros at " + std::to_string(share), zeros(at(share), 3000)});
    }
    // A head that is not sound on a stretch's first head: the stretch ends before it begins.
    for (const double share : {0.21, 0.44}) {
        std::string damaged = bytes;
        const std::uint64_t head = *std::lower_bound(offsets.begin(), offsets.end(), at(share));
        damaged[head + 1] = '\x07'; // object version 7
        cases.push_back({"bad head at " + std::to_string(share), damaged});
    }
    cases.push_back({"cut at 0.6", bytes.substr(0, at(0.6))});
    RmBuilder low = sound;
    low.prop.numPackets = 10;
    low.data.numPackets = 10;
    cases.push_back({"low count", low.Build()});
    const std::vector<realmedia::MdprHeader> streams = StreamsOf(bytes);
    ASSERT_EQ(streams.size(), 2U);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked alone = WalkWith(c.bytes, streams, 0);
        ASSERT_GT(alone.figures.end.packets, 100);
        for (const std::size_t stretches : {1U, 2U, 3U}) {
            SCOPED_TRACE(stretches);
            const Walked ahead = WalkWith(c.bytes, streams, stretches);
            EXPECT_EQ(ahead.heads, alone.heads);
            EXPECT_TRUE(ahead.figures == alone.figures);
            EXPECT_TRUE(ahead.frames == alone.frames);
            EXPECT_TRUE(ahead.buffer == alone.buffer);
            if (c.name == "sound") {
                // The stretches were taken: all but the part before the first.
                EXPECT_GT(ahead.replayed, alone.figures.end.packets / 2);
            }
        }
    }
}

} // namespace
