// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as the packets of one RealVideo stream: the first byte picks the codec, then
// each packet is a flags byte, a 16-bit length and that many payload bytes (as many as are
// left). The frames are assembled, summed into GOPs, and the packets played through the buffer
// model. A frame holding more bytes than the packets gave, a count that disagrees, a crash or a
// sanitizer finding is a fault.
#include "frames/BufferModel.h"
#include "frames/FrameAssembler.h"
#include "frames/FrameStats.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const auto codec = static_cast<frames::VideoCodec>(data[0] % 5);
    frames::FrameAssembler assembler(codec);
    frames::FrameStats stats(1, std::nullopt, codec, false);
    frames::BufferModel buffer(28800, 1000);
    std::vector<frames::Frame> done;
    std::uint64_t given = 0;
    std::uint64_t taken = 0;
    std::int64_t ended = 0;
    std::size_t at = 1;
    std::int32_t time = 0;
    while (at + 3 <= size) {
        realmedia::PacketHead head;
        head.offset = at;
        head.flags = data[at];
        const std::size_t length = (std::size_t{data[at + 1]} << 8) | data[at + 2];
        at += 3;
        const std::size_t payload = length < size - at ? length : size - at;
        head.length = static_cast<std::uint16_t>(payload + 12);
        head.timestamp = time;
        time += (head.flags & 0x80U) != 0 ? -40 : 40;
        assembler.Add(head, data + at, payload, done);
        buffer.Add(head);
        given += payload;
        at += payload;
        for (const frames::Frame& frame : done) {
            taken += frame.bytes;
            if (frame.number != ended++ || taken > given) {
                __builtin_trap();
            }
            stats.Add(frame);
        }
        done.clear();
    }
    assembler.Finish(done);
    for (const frames::Frame& frame : done) {
        stats.Add(frame);
        ++ended;
    }
    stats.Finish();
    const frames::StreamFrames& figures = stats.Figures();
    if (figures.count != ended ||
        figures.i + figures.p + figures.b + figures.unknown != figures.count ||
        figures.incomplete > figures.count || (figures.gops && figures.gops->count < 1)) {
        __builtin_trap();
    }
    const frames::BufferFigures played = buffer.Figures();
    if (played.stalls && *played.stalls > played.packets) {
        __builtin_trap();
    }
    return 0;
}
