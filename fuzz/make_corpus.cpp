// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora of the fuzz targets: small, well-formed files (and a few near misses)
// that take the fuzzer past the chunk ids and into the readers and the packet walk at once.
// Run once and commit the output: korvane-fuzz-corpus fuzz/corpus
#include "rmwriter/RmWriter.h"
#include "rmwriter/VideoSubpackets.h"

#include <cstdio>
#include <filesystem>
#include <vector>

using rmwriter::FileInfoBlock;
using rmwriter::Int32Bytes;
using rmwriter::MdprFields;
using rmwriter::Packet;
using rmwriter::RmBuilder;

namespace {

RmBuilder WithContent() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.cont->title = "Title";
    b.cont->author = "Author";
    b.cont->copyright = "(c)";
    b.cont->comment = "Comment";
    return b;
}

MdprFields FileInfoStream() {
    MdprFields info;
    info.streamNumber = 2;
    info.mimeType = "logical-fileinfo";
    info.typeSpecific = FileInfoBlock({{"Title", 2, "Clip"}, {"Bitrate", 0, Int32Bytes(300)}});
    return info;
}

// A video frame every 40 ms, a keyframe of two packets every second, audio between them.
Packet At(std::int32_t stream, std::int32_t timestamp, std::int32_t payloadBytes) {
    Packet p;
    p.stream = stream;
    p.timestamp = timestamp;
    p.payloadBytes = payloadBytes;
    return p;
}

std::vector<Packet> Packets(int frames, int gapAfter) {
    std::vector<Packet> packets;
    std::int32_t time = 0;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == gapAfter) {
            time += 2500;
        }
        packets.push_back(At(1, time, 2 + frame % 3));
        if (frame % 25 == 0) {
            packets.push_back(At(1, time, 10)); // a keyframe spans two packets
        }
        if (frame % 4 == 0) {
            packets.push_back(At(0, time, 2));
        }
        time += 40;
    }
    return packets;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto header = root / "fuzz_read_header";
    const auto scan = root / "fuzz_scan_packets";
    const auto check = root / "fuzz_check";
    const auto layouts = root / "fuzz_stream_layouts";
    std::filesystem::create_directories(layouts);
    std::filesystem::create_directories(header);
    const auto plot = root / "fuzz_plot_layout";
    std::filesystem::create_directories(scan);
    std::filesystem::create_directories(plot);
    std::filesystem::create_directories(check);

    WithContent().WriteTo(header / "audio-video.rm");
    {
        RmBuilder b = WithContent();
        b.order = rmwriter::ChunkOrder::MdprFirst;
        b.streams.push_back(FileInfoStream());
        b.prop.flags = 9;
        b.WriteTo(header / "mdpr-first-fileinfo.rm");
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.order = rmwriter::ChunkOrder::NoCont;
        b.streams.erase(b.streams.begin());
        b.WriteTo(header / "video-only-no-cont.rm");
    }
    {
        RmBuilder b = WithContent();
        b.cont->commentLen = -1;
        b.WriteTo(header / "negative-length.rm");
    }
    {
        RmBuilder b = WithContent();
        b.truncateAt = 120;
        b.WriteTo(header / "cut-in-chunk.rm");
    }

    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(80, -1);
        b.WriteTo(scan / "three-seconds.rm");
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(30, 15);
        b.WriteTo(scan / "timestamp-gap.rm");
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(20, -1);
        b.packets[10].sizeField = 0;
        b.WriteTo(scan / "zero-packet-size.rm");
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(30, -1);
        b.truncateAt = b.Build().size() - 5;
        b.WriteTo(scan / "cut-in-packet.rm");
    }

    // The plot measures the windows and the video keyframes, and draws the announced levels.
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(250, 120);
        for (Packet& p : b.packets) {
            if (p.stream == 1 && p.timestamp % 1000 == 0) {
                p.flags = 2;
            }
        }
        b.WriteTo(plot / "ten-seconds-keyframes.rm");
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(80, -1);
        b.streams[1].maxBitRate = 2000000000; // far above every window
        b.WriteTo(plot / "huge-announced-maximum.rm");
    }
    {
        // Two bursts of frames an hour apart: few windows, each narrower than a pixel.
        RmBuilder b = RmBuilder::AudioAndVideo();
        for (const std::int32_t start : {0, 3600000}) {
            for (std::int32_t t = start; t <= start + 2000; t += 100) {
                b.packets.push_back(At(1, t, 3));
            }
        }
        b.WriteTo(plot / "bursts-an-hour-apart.rm");
    }
    {
        // Keyframes at a timestamp of 2^31 or more, which reads as negative, and at positive ones:
        // the frames' and the GOPs' pictures span more than a 32-bit number of milliseconds.
        RmBuilder b = RmBuilder::AudioAndVideo();
        for (const std::int32_t t : {1000, -2147483582, 1040, 2000}) {
            Packet p = At(1, t, 20);
            p.flags = 2;
            b.packets.push_back(p);
        }
        b.WriteTo(plot / "times-far-apart.rm");
    }
    // The check: an indexed clip, and the faults and writer quirks it tells apart.
    const auto indexed = [](std::vector<Packet> packets) {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.prop.duration = 3200;
        b.packets = std::move(packets);
        b.AddIndex();
        return b;
    };
    indexed(Packets(80, -1)).WriteTo(check / "indexed.rm");
    {
        std::vector<Packet> packets = Packets(40, -1);
        for (std::size_t i = 0; i < packets.size(); i += 3) {
            packets[i].objectVersion = 1;
        }
        indexed(packets).WriteTo(check / "version-1-packets.rm");
    }
    {
        RmBuilder b = indexed(Packets(40, -1));
        b.packets[12].objectVersion = 5;
        b.packets[20].stream = 7;
        b.WriteTo(check / "bad-packets.rm");
    }
    {
        RmBuilder b = indexed(Packets(40, -1));
        b.truncateAt = b.PacketOffsets()[30] + 4;
        b.WriteTo(check / "cut.rm");
    }
    {
        // No index, a DATA size 18 bytes past the last packet and 8 zero bytes after it.
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(40, -1);
        b.data.size = static_cast<std::int64_t>(18 + b.PacketsEnd() - b.PacketOffsets()[0] + 18);
        b.afterData = std::string(8, '\0');
        b.WriteTo(check / "muxer-tail.rm");
        // The same with a damaged packet: fewer packets than announced, then the zero padding.
        b.packets[17].objectVersion = 3;
        b.WriteTo(check / "muxer-tail-damaged.rm");
        b.WriteTo(scan / "muxer-tail-damaged.rm");
    }
    {
        // An INDX chunk whose size field is 20, followed by its entries all the same.
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.streams.erase(b.streams.begin() + 1);
        b.packets = Packets(40, -1);
        for (Packet& p : b.packets) {
            p.stream = 0;
        }
        b.prop.indexOffset = static_cast<std::int32_t>(b.PacketsEnd());
        b.afterData = rmwriter::IndexChunk(0, b.KeyframeEntries(0), 0, 20);
        b.WriteTo(check / "index-size-20.rm");
    }
    // Repeated faults that the check must count, not list, and more streams than it holds.
    rmwriter::WriteFileBytes(check / "index-chain.rm", rmwriter::IndexChainFile(1100, 7));
    rmwriter::WriteFileBytes(check / "mdpr-heads.rm", rmwriter::MdprHeadsFile(2000));
    rmwriter::WriteFileBytes(check / "many-streams.rm", rmwriter::ManyStreamsFile(300, 50));
    rmwriter::WriteFileBytes(check / "backwards-streams.rm", rmwriter::BackwardsStreamsFile(40));
    // Hostile tables, small: a long root name over many levels, children shared along 20
    // levels, multi-rate streams with more substreams than are listed.
    rmwriter::WriteFileBytes(check / "deep-metadata.rm", rmwriter::DeepMetadataFile(4096, 31));
    rmwriter::WriteFileBytes(check / "shared-metadata.rm", rmwriter::SharedMetadataFile(20, 8));
    rmwriter::WriteFileBytes(check / "multi-rate-streams.rm",
                             rmwriter::MultiRateStreamsFile(8, 100));
    {
        // Two chained DATA chunks, then the index.
        RmBuilder b = indexed(Packets(40, -1));
        b.dataBreaks = {b.packets.size() / 2};
        b.AddIndex();
        b.WriteTo(check / "chained-data.rm");
    }

    // The layouts beside the header chunks, each on its own, and a file that ends with them.
    rmwriter::WriteFileBytes(
        layouts / "multi-rate.bin",
        rmwriter::MultiRateBlock({0, 1, 1}, {rmwriter::VideoBlock(320, 240, 15, 0),
                                             rmwriter::VideoBlock(640, 480, 30, 0)}));
    rmwriter::WriteFileBytes(layouts / "logical.bin",
                             FileInfoBlock({{"Title", 2, "Clip"}, {"Bitrate", 0, Int32Bytes(300)}},
                                           {{0, 716}, {1, 9000}}, {0, 1, 1}));
    rmwriter::MetadataProperty track{"Track", 9, "", {}};
    track.children = {{"Title", 1, "Song  ", {}},
                      {"Number", 4, Int32Bytes(3), {}},
                      {"Live", 3, std::string(1, '\1'), {}}};
    rmwriter::MetadataProperty metadataRoot{"", 9, std::string(1, '\0'), {track}};
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(10, -1);
        b.AddIndex();
        b.afterData += rmwriter::MetadataChunk(metadataRoot) +
                       rmwriter::Id3v1Tag("Title", "Artist", "Album", "2001", "Comment", 2, 17);
        b.WriteTo(layouts / "metadata-id3.rm");
        b.WriteTo(check / "metadata-id3.rm");
    }
    rmwriter::WriteFileBytes(layouts / "metadata.bin",
                             rmwriter::MetadataChunk(metadataRoot).substr(8));
    for (const int version : {3, 4, 5}) {
        rmwriter::RawAudioFields f;
        f.version = version;
        f.codec = version == 3 ? "lpcJ" : version == 4 ? "dnet" : "cook";
        f.title = "Title";
        f.author = "Author";
        f.dataBytes = 64;
        rmwriter::WriteFileBytes(layouts / ("raw-audio-" + std::to_string(version) + ".ra"),
                                 rmwriter::RawAudioFile(f));
        rmwriter::WriteFileBytes(check / ("raw-audio-" + std::to_string(version) + ".ra"),
                                 rmwriter::RawAudioFile(f));
    }

    // The repair mends what the check finds: the same faults, and metadata after the packets.
    const auto repair = root / "fuzz_repair";
    std::filesystem::create_directories(repair);
    for (const auto& entry : std::filesystem::directory_iterator(check)) {
        std::filesystem::copy_file(entry.path(), repair / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.packets = Packets(40, -1);
        b.afterData = rmwriter::MetadataChunk(metadataRoot) +
                      rmwriter::Id3v1Tag("Title", "Artist", "Album", "2001", "Comment", 2, 17);
        b.WriteTo(repair / "metadata-no-index.rm");
    }

    // The frame assembly reads a codec byte, then packets of a flags byte, a 16-bit length and
    // the payload: every subpacket layout, whole and damaged.
    const auto framesDir = root / "fuzz_frames";
    std::filesystem::create_directories(framesDir);
    const auto packet = [](std::uint8_t flags, const std::string& payload) {
        return std::string(1, static_cast<char>(flags)) + static_cast<char>(payload.size() >> 8) +
               static_cast<char>(payload.size() & 0xFF) + payload;
    };
    using rmwriter::FrameData;
    const std::string big = FrameData(rmwriter::kRv40I, 300);
    const std::string seed =
        packet(2, rmwriter::VideoPart(1, 300, 0, 1, big.substr(0, 100))) +
        packet(0, rmwriter::VideoPart(2, 300, 100, 1, big.substr(100, 100))) +
        packet(0, rmwriter::VideoLast(3, 300, 1, big.substr(200)) +
                      rmwriter::VideoPart(1, 40, 0, 2, FrameData(rmwriter::kRv40P, 20))) +
        packet(0, rmwriter::VideoLast(2, 40, 2, FrameData(0, 20))) +
        packet(0, rmwriter::VideoMultiple(120, 3, FrameData(rmwriter::kRv40B, 9)) +
                      rmwriter::VideoMultiple(160, 4, FrameData(rmwriter::kRv40P, 9))) +
        packet(2, rmwriter::VideoWhole(FrameData(rmwriter::kRv40I, 30)));
    rmwriter::WriteFileBytes(framesDir / "rv40-layouts.bin", std::string(1, '\x03') + seed);
    rmwriter::WriteFileBytes(framesDir / "rv20-whole.bin",
                             std::string(1, '\x01') +
                                 packet(2, rmwriter::VideoWhole(FrameData(0x00, 40))) +
                                 packet(0, rmwriter::VideoWhole(FrameData(0x80, 10))));
    rmwriter::WriteFileBytes(framesDir / "rv40-lost-part.bin",
                             std::string(1, '\x03') + seed.substr(0, 110) + seed.substr(220));
    // Frames laid as a filling producer lays them: heads behind tails, several small frames in a
    // packet, and a keyframe whose length, offsets and timestamps need 30 bits.
    std::vector<rmwriter::VideoFrame> laid;
    for (int k = 0; k < 8; ++k) {
        const bool key = k == 0;
        laid.push_back({20000 + 40 * k, key,
                        FrameData(key ? rmwriter::kRv40I : rmwriter::kRv40P,
                                  key ? 20000 : 300 + 700 * static_cast<std::size_t>(k % 3))});
    }
    rmwriter::VideoPacking packing;
    packing.payloadBytes = 9000;
    std::string packed(1, '\x03');
    for (const rmwriter::Packet& p : rmwriter::PackVideoFrames(laid, 0, packing)) {
        packed += packet(p.flags.value_or(0), *p.payload);
    }
    rmwriter::WriteFileBytes(framesDir / "rv40-packed-30-bit.bin", packed);

    // The Matroska copy takes whole files: the check's faults, and the layouts it carries its
    // own way (RV40 frames of every layout, interleaved cook, a multi-rate stream).
    const auto remuxDir = root / "fuzz_remux";
    std::filesystem::create_directories(remuxDir);
    for (const auto& entry : std::filesystem::directory_iterator(check)) {
        std::filesystem::copy_file(entry.path(), remuxDir / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    {
        RmBuilder b = RmBuilder::AudioAndVideo();
        b.streams[1].typeSpecific.replace(8, 4, "RV40");
        b.streams[0].typeSpecific.replace(40, 2, std::string("\x00\x02", 2)); // 2 packets a block
        std::int32_t t = 0;
        for (std::size_t at = 0; at + 3 <= seed.size();) {
            const std::size_t length = (std::size_t{static_cast<std::uint8_t>(seed[at + 1])} << 8) |
                                       std::size_t{static_cast<std::uint8_t>(seed[at + 2])};
            const std::string payload = seed.substr(at + 3, length);
            b.packets.push_back({1, t, static_cast<std::int32_t>(payload.size()), std::nullopt, 0,
                                 static_cast<std::uint8_t>(seed[at]), 0, payload});
            b.packets.push_back(
                {0, t, 256, std::nullopt, 0, static_cast<std::uint8_t>(t % 80 == 0 ? 2 : 0)});
            at += 3 + length;
            t += 40;
        }
        b.WriteTo(remuxDir / "rv40-layouts-cook.rm");
        b.streams[1].mimeType = "video/x-pn-multirate-realvideo";
        b.streams[1].typeSpecific = rmwriter::MultiRateBlock(
            {0, 1}, {b.streams[1].typeSpecific, b.streams[1].typeSpecific});
        for (std::size_t i = 0; i < b.packets.size(); ++i) {
            b.packets[i].group = static_cast<std::uint16_t>(i % 4 < 2 ? 0 : 4);
        }
        b.WriteTo(remuxDir / "multi-rate-rv40.rm");
    }
    return 0;
}
