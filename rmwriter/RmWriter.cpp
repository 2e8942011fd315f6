// SPDX-License-Identifier: GPL-3.0-or-later
#include "rmwriter/RmWriter.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace rmwriter {

namespace f = realmedia::field;

// Builds RealMedia and raw RealAudio files in memory, where lengths, counts and offsets can be
// overridden to differ from the real ones. The block functions make the type-specific bytes and
// payloads that go into a builder's streams and packets, and RmBuilder::Build lays the chunks out
// in file order. Packet positions are not stored: PacketsEnd measures a complete build,
// PacketOffsets works from that end, and KeyframeEntries and AddIndex rely on both. AddIndex
// therefore has to follow the last change to the streams and packets. The functions at the end
// combine these parts into ready files of one particular shape.
std::string Int32Bytes(std::int64_t v) {
    return ByteWriter().BE32(v).Bytes();
}

std::string VideoBlock(std::int32_t width, std::int32_t height, std::int32_t fpsWhole,
                       std::int32_t fpsFraction256) {
    ByteWriter w;
    // The leading 34 is the size of the whole block and counts its own four bytes; it has to
    // change with any field added below.
    w.BE32(34).Id("VIDO").Id("RV40");
    w.BE16(width).BE16(height);
    w.BE16(12).BE32(0); // bit count, then four bytes that are always zero
    // The frame rate is a 16.16 fixed-point number whose lowest byte stays 0: fpsWhole 29 with
    // fpsFraction256 248 means 29 + 248/256 = 29.96875 frames a second.
    w.BE16(fpsWhole).U8(static_cast<std::uint8_t>(fpsFraction256)).U8(0);
    w.BE32(0).BE32(0x10003000); // opaque codec data
    return w.Bytes();
}

std::string AudioBlock(std::int32_t flavour, std::int32_t frequency, std::int32_t channels,
                       const std::string& codec) {
    // The version 5 RealAudio header; the 1-based positions are the ones the report reads.
    std::string block(78, '\0'); // ends with a codec data length of 0
    // Overwrites bytes in place, with as many removed as inserted, so the block keeps its 78 bytes
    // and later positions do not shift.
    const auto put = [&block](std::size_t position, const std::string& bytes) {
        block.replace(position - 1, bytes.size(), bytes);
    };
    put(1, std::string(".ra\xfd", 4));
    put(5, ByteWriter().BE16(5).Bytes());
    put(9, ".ra5");
    put(23, ByteWriter().BE16(flavour).Bytes());
    // Interleaving: one sub-packet of 256 bytes per 256-byte frame.
    put(41, ByteWriter().BE16(1).BE16(256).BE16(256).Bytes());
    put(51, ByteWriter().BE16(frequency).Bytes());
    put(59, ByteWriter().BE16(16).Bytes());
    put(61, ByteWriter().BE16(channels).Bytes()); // 61-62: the channel count
    put(63, "genr");
    // The codec field is exactly four bytes wide: a shorter name is filled with spaces and a
    // longer one cut, so that it cannot run into the bytes after it.
    std::string fourcc = codec;
    fourcc.resize(4, ' ');
    put(67, fourcc);
    return block;
}

std::string AudioBlockV4(std::int32_t flavour, std::int32_t frequency, std::int32_t channels,
                         const std::string& codec) {
    ByteWriter w;
    w.Raw(std::string(".ra\xfd", 4)).BE16(4).BE16(0).Raw(".ra4"); // 1-12
    w.BE32(0).BE16(4).BE32(0x39);                                 // 13-22
    w.BE16(flavour).BE32(0x116).BE32(0).BE32(0).BE32(0);          // 23-40
    w.BE16(1).BE16(0x116).BE16(0).BE16(0);                        // 41-48
    w.BE16(frequency).BE16(0).BE16(16).BE16(channels);            // 49-56
    // Unlike version 5, this version writes the interleaver and the codec with a length byte in
    // front, so the positions after byte 56 depend on the codec name. That name has to fit a
    // length of one byte.
    w.U8(4).Raw("Int4").U8(static_cast<std::uint8_t>(codec.size())).Raw(codec);
    w.Raw(std::string(3, '\0'));
    return w.Bytes();
}

// Covers both header versions, which share their fields up to byte 48. Version 5 then has six more
// bytes, four-byte codes without lengths, and one more zero byte before the codec data.
std::string RealAudioBlock(const RealAudioFields& fields) {
    ByteWriter w;
    w.Raw(std::string(".ra\xfd", 4)).BE16(fields.version).BE16(0);
    w.Raw(fields.version == 5 ? ".ra5" : ".ra4").BE32(0).BE16(fields.version).BE32(0);
    w.BE16(fields.flavour).BE32(fields.codedFrameBytes).BE32(0).BE32(0).BE32(0);
    w.BE16(fields.subPacketH).BE16(fields.frameBytes).BE16(fields.subPacketBytes).BE16(0);
    if (fields.version == 5) {
        w.BE16(0).BE16(0).BE16(0);
    }
    w.BE16(fields.sampleRate).BE16(0).BE16(16).BE16(fields.channels);
    if (fields.version == 5) {
        // substr cuts a long name but does not fill a short one, so in version 5 both names need
        // at least four characters for the later fields to keep their places.
        w.Raw(fields.interleaver.substr(0, 4)).Raw(fields.codec.substr(0, 4));
    } else {
        w.U8(static_cast<std::uint8_t>(fields.interleaver.size())).Raw(fields.interleaver);
        w.U8(static_cast<std::uint8_t>(fields.codec.size())).Raw(fields.codec);
    }
    w.Raw(std::string(fields.version == 5 ? 4 : 3, '\0'));
    // An unset codecData writes nothing at all, while an empty one still writes its length of 0.
    if (fields.codecData) {
        w.BE32(static_cast<std::int64_t>(fields.codecData->size())).Raw(*fields.codecData);
    }
    return w.Bytes();
}

std::vector<AudioPayload> InterleaveAudio(const RealAudioFields& fields,
                                          const std::vector<std::string>& frames, int vbrFrames) {
    std::vector<AudioPayload> packets;
    // Variable-size frames are not shuffled; they are grouped. With vbrFrames 2, frames of 10, 20
    // and 30 bytes make two packets: the first starts with 0x0020, then the sizes 10 and 20, then
    // both frames; the second starts with 0x0010 and the size 30. vbrFrames has to be above 0, as
    // it is the step of the loop.
    if (fields.interleaver == "vbrs" || fields.interleaver == "vbrf") {
        for (std::size_t at = 0; at < frames.size(); at += static_cast<std::size_t>(vbrFrames)) {
            const std::size_t count =
                std::min(frames.size() - at, static_cast<std::size_t>(vbrFrames));
            ByteWriter w;
            w.BE16(static_cast<std::int64_t>(count) << 4);
            for (std::size_t i = 0; i < count; ++i) {
                w.BE16(static_cast<std::int64_t>(frames[at + i].size()));
            }
            // The frames follow after all of the sizes, which takes a second pass over the same
            // group.
            for (std::size_t i = 0; i < count; ++i) {
                w.Raw(frames[at + i]);
            }
            packets.push_back({w.Bytes(), true});
        }
        return packets;
    }
    // From here on the frame boundaries no longer matter: the layouts cut one continuous run of
    // bytes by the sizes in fields.
    std::string stream;
    for (const std::string& frame : frames) {
        stream += frame;
    }
    const auto h = static_cast<std::size_t>(fields.subPacketH);
    const auto w = static_cast<std::size_t>(fields.frameBytes);
    if (fields.interleaver == "Int0") {
        // Without interleaving each packet is the next w bytes, and the last one may be shorter.
        // The other layouts pad instead.
        for (std::size_t at = 0; at < stream.size(); at += w) {
            packets.push_back({stream.substr(at, w), true});
        }
        return packets;
    }
    const std::size_t blockBytes = h * w;
    // Rounds up to whole blocks, since the layouts below index a full h by w block. With h 6 and w
    // 100, 1300 bytes become 1800, three blocks of 600; an empty stream stays empty and gives no
    // packets.
    stream.resize((stream.size() + blockBytes - 1) / blockBytes * blockBytes, '\0');
    for (std::size_t b = 0; b < stream.size(); b += blockBytes) {
        std::string block = stream.substr(b, blockBytes);
        if (fields.interleaver == "sipr") {
            // The swaps of nibble blocks that make the layout are their own inverse.
            static constexpr std::uint8_t kSwaps[38][2] = {
                {0, 63},  {1, 22},  {2, 44},  {3, 90},  {5, 81},  {7, 31},  {8, 86},  {9, 58},
                {10, 36}, {12, 68}, {13, 39}, {14, 73}, {15, 53}, {16, 69}, {17, 57}, {19, 88},
                {20, 34}, {21, 71}, {24, 46}, {25, 94}, {26, 54}, {28, 75}, {29, 50}, {32, 70},
                {33, 92}, {35, 74}, {38, 85}, {40, 56}, {42, 87}, {43, 65}, {45, 59}, {48, 79},
                {49, 93}, {51, 89}, {55, 95}, {61, 76}, {67, 83}, {77, 80},
            };
            // The block is treated as 96 runs of half-bytes, each bs long: 1920 bytes give runs of
            // 40. Half-bytes beyond the last full run stay where they are.
            const std::size_t bs = blockBytes * 2 / 96;
            // An even index is the low half of its byte and an odd index the high half. put has to
            // use the same order, or the swaps would mix up the halves.
            const auto nibble = [&block](std::size_t i) {
                return (unsigned{static_cast<unsigned char>(block[i / 2])} >> (4 * (i % 2))) & 0xFU;
            };
            const auto put = [&block](std::size_t i, unsigned v) {
                const unsigned shift = 4 * (i % 2);
                // Keeps the other half of the byte: the mask is 0xF0 for an even index and 0x0F
                // for an odd one.
                const unsigned keep = static_cast<unsigned char>(block[i / 2]) & (0xF0U >> shift);
                block[i / 2] = static_cast<char>((v << shift) | keep);
            };
            for (const auto& swap : kSwaps) {
                for (std::size_t j = 0; j < bs; ++j) {
                    // The first value is saved before it is overwritten, as both runs lie in the
                    // same block.
                    const unsigned x = nibble(bs * swap[0] + j);
                    put(bs * swap[0] + j, nibble(bs * swap[1] + j));
                    put(bs * swap[1] + j, x);
                }
            }
        }
        // Each block yields h payloads of w bytes. For "sipr" the shuffling is done by now, so its
        // rows are copied as they lie.
        for (std::size_t y = 0; y < h; ++y) {
            std::string payload(w, '\0');
            if (fields.interleaver == "Int4") {
                const auto cfs = static_cast<std::size_t>(fields.codedFrameBytes);
                // Payload y collects coded frame y of each double row. With h 4, w 20 and
                // codedFrameBytes 10, payload 1 takes bytes 10-19 and 50-59 of the block. The
                // layout uses up the block only when h / 2 coded frames fill w.
                for (std::size_t x = 0; x < h / 2; ++x) {
                    payload.replace(x * cfs, cfs, block, x * 2 * w + y * cfs, cfs);
                }
            } else if (fields.interleaver == "genr") {
                const auto sps = static_cast<std::size_t>(fields.subPacketBytes);
                // Even payloads draw on the first half of each group of h sub-packets and odd ones
                // on the second half, so neighbours in the stream travel apart. With h 4, payloads
                // 0 to 3 begin with sub-packets 0, 2, 1 and 3 and then advance by 4.
                for (std::size_t x = 0; x < w / sps; ++x) {
                    payload.replace(x * sps, sps, block,
                                    sps * (h * x + ((h + 1) / 2) * (y & 1) + (y >> 1)), sps);
                }
            } else {
                payload = block.substr(y * w, w);
            }
            // Only the first payload of a block carries the flag, because the block can be put
            // back in order only from its beginning.
            packets.push_back({payload, y == 0});
        }
    }
    return packets;
}

std::string FileInfoBlock(const std::vector<FileInfoProperty>& properties,
                          const std::vector<PhysicalStream>& physical,
                          const std::vector<std::int32_t>& ruleStreams) {
    ByteWriter w;
    w.BE32(0).BE16(0).BE16(static_cast<std::int32_t>(physical.size())); // size, version
    // The stream numbers and the data offsets are two separate runs of equal length, covered by
    // the one count above; hence two loops over the same list.
    for (const PhysicalStream& p : physical) {
        w.BE16(p.stream);
    }
    for (const PhysicalStream& p : physical) {
        w.BE32(p.dataOffset);
    }
    w.BE16(static_cast<std::int32_t>(ruleStreams.size()));
    for (const std::int32_t stream : ruleStreams) {
        w.BE16(stream);
    }
    w.BE16(static_cast<std::int32_t>(properties.size()));
    for (const FileInfoProperty& p : properties) {
        // The 13 is the fixed part of a property: size 4, version 2, name length 1, type 4 and
        // value length 2. A name of 5 bytes with a value of 4 gives 22.
        const auto size = static_cast<std::int32_t>(13 + p.name.size() + p.value.size());
        w.BE32(size).BE16(0).U8(static_cast<std::uint8_t>(p.name.size())).Raw(p.name);
        w.BE32(p.type).BE16(static_cast<std::int32_t>(p.value.size())).Raw(p.value);
    }
    std::string bytes = w.Bytes();
    // The size is known only now, so it replaces the four zero bytes written first. It counts
    // itself.
    bytes.replace(0, 4, Int32Bytes(static_cast<std::int64_t>(bytes.size())));
    return bytes;
}

std::string MultiRateBlock(const std::vector<std::int32_t>& ruleSubstreams,
                           const std::vector<std::string>& substreams) {
    ByteWriter w;
    // The rules come first, each mapped to a substream by its position in the list; the
    // substreams' own blocks follow, each after its length. An empty block is written as a length
    // of 0 alone.
    w.Id("MLTI").BE16(static_cast<std::int32_t>(ruleSubstreams.size()));
    for (const std::int32_t substream : ruleSubstreams) {
        w.BE16(substream);
    }
    w.BE16(static_cast<std::int32_t>(substreams.size()));
    for (const std::string& block : substreams) {
        w.BE32(static_cast<std::int64_t>(block.size())).Raw(block);
    }
    return w.Bytes();
}

std::string MetadataPropertyBytes(const MetadataProperty& property) {
    // The children are serialized first, because the table in front of them needs their sizes.
    std::vector<std::string> children;
    for (const MetadataProperty& child : property.children) {
        children.push_back(MetadataPropertyBytes(child));
    }
    // The closing zero byte belongs to the name and is counted in its length.
    const std::string name = property.name + '\0';
    // Seven 32-bit fields, 28 bytes, precede the name. Offsets count from this property's own
    // start, not from the file's: a name "a" (2 bytes with its zero) puts the value at 30, and a
    // value of one byte puts the table at 35.
    const std::size_t valueOffset = 28 + name.size();
    const std::size_t tableOffset = valueOffset + 4 + property.value.size();
    std::size_t size = tableOffset + 8 * children.size();
    ByteWriter table;
    // While the loop runs, size is the place where the next child will start, and in the end it is
    // the size of the whole property. In the example one child starts at 43, behind a table entry
    // of 8 bytes.
    for (std::size_t i = 0; i < children.size(); ++i) {
        table.BE32(static_cast<std::int64_t>(size)).BE32(static_cast<std::int64_t>(i));
        size += children[i].size();
    }
    ByteWriter w;
    w.BE32(static_cast<std::int64_t>(size)).BE32(property.type).BE32(0);
    w.BE32(static_cast<std::int64_t>(valueOffset)).BE32(static_cast<std::int64_t>(tableOffset));
    w.BE32(static_cast<std::int64_t>(children.size()));
    w.BE32(static_cast<std::int64_t>(name.size())).Raw(name);
    w.BE32(static_cast<std::int64_t>(property.value.size())).Raw(property.value);
    w.Raw(table.Bytes());
    for (const std::string& child : children) {
        w.Raw(child);
    }
    return w.Bytes();
}

std::string MetadataChunk(const MetadataProperty& root) {
    ByteWriter section;
    section.Id("RJMD").BE32(0x10000).Raw(MetadataPropertyBytes(root));
    ByteWriter w;
    // The chunk size counts its own head of 8 bytes, the section and the 12 bytes of the RMJE
    // trailer, which repeats the section's length at the very end.
    w.Id("RMMD").BE32(static_cast<std::int64_t>(8 + section.Size() + 12)).Raw(section.Bytes());
    w.Id("RMJE").BE32(1).BE32(static_cast<std::int64_t>(section.Size()));
    return w.Bytes();
}

std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                     const std::string& year, const std::string& comment, int track, int genre) {
    // Gives each text its fixed width: longer text is cut and shorter text filled with zero bytes,
    // so the tag has 128 bytes whatever the input.
    const auto field = [](const std::string& text, std::size_t length) {
        std::string padded = text.substr(0, length);
        padded.resize(length, '\0');
        return padded;
    };
    std::string tag = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) +
                      field(year, 4) + field(comment, 30);
    // ID3v1.1 puts the track into the last two bytes of the comment: a zero at 125, then the
    // number at 126. Without a track the comment keeps all 30 bytes.
    if (track > 0) {
        tag[125] = '\0';
        tag[126] = static_cast<char>(track);
    }
    return tag + static_cast<char>(genre);
}

std::string RawAudioFile(const RawAudioFields& f) {
    const auto text8 = [](ByteWriter& w, const std::string& text) {
        w.U8(static_cast<std::uint8_t>(text.size())).Raw(text);
    };
    ByteWriter w;
    w.Raw(std::string(".ra\xfd", 4)).BE16(f.version);
    // Version 3 has a 16-bit header length and no audio parameters, only texts with a length byte
    // in front. Its header announces no data size either.
    if (f.version == 3) {
        ByteWriter body;
        body.Raw(std::string(14, '\0'));
        text8(body, f.title);
        text8(body, f.author);
        text8(body, f.copyright);
        text8(body, f.comment);
        body.U8(0);
        text8(body, f.codec);
        w.BE16(static_cast<std::int32_t>(body.Size())).Raw(body.Bytes());
    } else {
        ByteWriter body; // from the second version field on; the header size counts from it
        body.BE16(f.version).BE32(0).BE16(f.flavour);
        body.BE32(0x15c).BE32(0).BE32(0).BE32(0);
        body.BE16(1).BE16(0x15c).BE16(0x15c).BE16(0); // one sub-packet per frame
        // Version 5 adds six bytes ahead of the sample rate, so the fields after it lie further on
        // than in version 4.
        if (f.version == 5) {
            body.BE16(f.sampleRate).BE16(0).BE16(f.sampleRate);
        }
        body.BE16(f.sampleRate).BE32(16).BE16(f.channels);
        if (f.version == 5) {
            std::string codec = f.codec;
            codec.resize(4, ' ');
            body.Raw("Int0").Raw(codec);
        } else {
            text8(body, "Int0");
            text8(body, f.codec);
        }
        body.U8(0).U8(3).U8(0);
        text8(body, f.title);
        text8(body, f.author);
        text8(body, f.copyright);
        text8(body, f.comment);
        std::string bytes = body.Bytes();
        // The bytes at 2 to 5 were written as 0 to hold the place of the header size, which is
        // known only once the texts are in.
        bytes.replace(2, 4, Int32Bytes(static_cast<std::int64_t>(bytes.size())));
        w.BE16(0).Raw(std::string(".ra", 3) + static_cast<char>('0' + f.version));
        // dataSizeField lets the header announce another amount of audio than the file then holds;
        // otherwise the two agree.
        w.BE32(f.dataSizeField.value_or(f.dataBytes)).Raw(bytes);
    }
    // A negative dataBytes gives no audio at all; converted straight to an unsigned size it would
    // ask for an enormous string.
    w.Raw(std::string(static_cast<std::size_t>(std::max<std::int64_t>(f.dataBytes, 0)), '\x33'));
    return w.Bytes();
}

// A builder with stream 0 as audio and stream 1 as video, but no packets yet. The file-wide values
// agree with the streams: the average rate is 44100 + 305900 = 350000, and the duration and
// largest packet size are the greater of the two streams' values. Keep them in step when changing
// a stream.
RmBuilder RmBuilder::AudioAndVideo() {
    RmBuilder b;
    b.prop.maxBitRate = 450000;
    b.prop.avgBitRate = 350000;
    b.prop.maxPacketSize = 1024;
    b.prop.avgPacketSize = 640;
    b.prop.duration = 61000;
    b.prop.preroll = 4000;
    MdprFields audio;
    audio.streamNumber = 0;
    audio.maxBitRate = audio.avgBitRate = 44100;
    audio.maxPacketSize = audio.avgPacketSize = 640;
    audio.preroll = 4000;
    audio.duration = 61000;
    audio.streamName = "Audio Stream";
    audio.mimeType = "audio/x-pn-realaudio";
    audio.typeSpecific = AudioBlock(4, 44100, 2, "cook");
    MdprFields video;
    video.streamNumber = 1;
    video.maxBitRate = 400000;
    video.avgBitRate = 305900;
    video.maxPacketSize = 1024;
    video.avgPacketSize = 700;
    video.preroll = 4000;
    video.duration = 60960;
    video.streamName = "Video Stream";
    video.mimeType = "video/x-pn-realvideo";
    video.typeSpecific = VideoBlock(320, 240, 25, 0);
    b.streams = {audio, video};
    return b;
}

namespace {

std::string ContChunk(const ContFields& c) {
    ByteWriter body;
    // The stated length can be set apart from the text, here and for the other three strings. The
    // chunk's own size still counts the bytes that are really there.
    body.BE16(c.titleLen.value_or(static_cast<std::int32_t>(c.title.size()))).Raw(c.title);
    body.BE16(c.authorLen.value_or(static_cast<std::int32_t>(c.author.size()))).Raw(c.author);
    body.BE16(c.copyrightLen.value_or(static_cast<std::int32_t>(c.copyright.size())))
        .Raw(c.copyright);
    body.BE16(c.commentLen.value_or(static_cast<std::int32_t>(c.comment.size()))).Raw(c.comment);
    const auto head = static_cast<std::uint32_t>(realmedia::kChunkHeadBytes);
    return realmedia::ChunkBytes(realmedia::kContId, head, head + body.Size()) + body.Bytes();
}

// The low 32 bits of a field value as the writer takes them.
std::uint64_t Low(std::int64_t v) {
    return static_cast<std::uint64_t>(v);
}

std::string MdprChunk(const MdprFields& m) {
    // This is the variable part, built first so that the head can be given the full chunk size.
    // The numeric fields are then put into the fixed part at the offsets their field constants
    // name.
    ByteWriter rest;
    rest.U8(static_cast<std::uint8_t>(m.streamName.size())).Raw(m.streamName);
    rest.U8(static_cast<std::uint8_t>(m.mimeType.size())).Raw(m.mimeType);
    rest.BE32(m.typeSpecificLen.value_or(static_cast<std::int64_t>(m.typeSpecific.size())))
        .Raw(m.typeSpecific);
    const auto head = static_cast<std::uint32_t>(realmedia::kMdprFixedBytes);
    std::string chunk = realmedia::ChunkBytes(realmedia::kMdprId, head, head + rest.Size());
    realmedia::PutField(chunk, 0, f::kMdprStreamNumber, Low(m.streamNumber));
    realmedia::PutField(chunk, 0, f::kMdprMaxBitRate, Low(m.maxBitRate));
    realmedia::PutField(chunk, 0, f::kMdprAvgBitRate, Low(m.avgBitRate));
    realmedia::PutField(chunk, 0, f::kMdprMaxPacketSize, Low(m.maxPacketSize));
    realmedia::PutField(chunk, 0, f::kMdprAvgPacketSize, Low(m.avgPacketSize));
    realmedia::PutField(chunk, 0, f::kMdprStartTime, Low(m.startTime));
    realmedia::PutField(chunk, 0, f::kMdprPreroll, Low(m.preroll));
    realmedia::PutField(chunk, 0, f::kMdprDuration, Low(m.duration));
    return chunk + rest.Bytes();
}

// By default a packet at timestamp 0 is a keyframe.
std::uint8_t FlagsOf(const Packet& p) {
    // The keyframe bit is 2, the same one that KeyframeEntries tests. Set flags to 0 explicitly to
    // get a packet at timestamp 0 that is no keyframe.
    return p.flags.value_or(p.timestamp == 0 ? 2 : 0);
}

std::string PacketBytes(const Packet& p) {
    ByteWriter w;
    // Both layouts share version 2, length 2, stream 2 and timestamp 4. Then come a one-byte group
    // and the flags, 12 in all, or for object version 1 a two-byte group and the flags, 13 in all.
    const std::int32_t headBytes = p.objectVersion == 1 ? 13 : 12;
    const std::int64_t payloadBytes =
        p.payload ? static_cast<std::int64_t>(p.payload->size()) : p.payloadBytes;
    const std::int64_t size = p.sizeField.value_or(headBytes + payloadBytes);
    // The length field has 16 bits, so only the low half of the computed size is kept.
    w.BE16(p.objectVersion).BE16(static_cast<std::int32_t>(size & 0xFFFF));
    if (p.sizeField) {
        // A caller-chosen size: write all 32 bits over version and length.
        w = ByteWriter();
        // The head written so far is dropped. A size of 16 reads back as version 0 and length 16,
        // whereas one above 0xFFFF also changes the version a reader sees; the fields that follow
        // still use the layout of objectVersion.
        w.BE32(size);
    }
    const std::uint8_t flags = FlagsOf(p);
    w.BE16(p.stream).BE32(p.timestamp);
    if (p.objectVersion == 1) {
        w.BE16(p.group).U8(flags); // ASM rule, ASM flags
    } else {
        w.U8(static_cast<std::uint8_t>(p.group)).U8(flags); // packet group, flags
    }
    w.Raw(p.payload ? *p.payload
                    : std::string(static_cast<std::size_t>(std::max(p.payloadBytes, 0)), '\x55'));
    return w.Bytes();
}

} // namespace

// The parts in front of the packets are made first, because the PROP chunk, written ahead of them,
// has to name the offset at which the data begins. Nothing in the builder changes, so it can be
// built repeatedly.
std::string RmBuilder::Build() const {
    std::string groups;
    std::string mdprGroup;
    for (const MdprFields& m : streams) {
        mdprGroup += MdprChunk(m);
    }
    const std::string contChunk = cont ? ContChunk(*cont) : std::string();
    switch (order) {
    case ChunkOrder::ContFirst:
        groups = contChunk + mdprGroup;
        break;
    case ChunkOrder::MdprFirst:
        groups = mdprGroup + contChunk;
        break;
    case ChunkOrder::NoCont:
        // NoCont drops the CONT chunk even when cont is set.
        groups = mdprGroup;
        break;
    }

    // A headerOrder replaces the arrangement above entirely. "MDPR 1" inserts the second entry of
    // streams, by position rather than stream number, and at() throws when there is none; the same
    // part may be named twice. Any text that is neither form is inserted as raw bytes.
    if (!headerOrder.empty()) {
        groups.clear();
        for (const std::string& part : headerOrder) {
            if (part == "CONT") {
                groups += contChunk;
            } else if (part.rfind("MDPR ", 0) == 0) {
                groups += MdprChunk(streams.at(std::stoul(part.substr(5))));
            } else {
                groups += part;
            }
        }
    }

    const std::size_t dataStart =
        realmedia::kRmfBytes + realmedia::kPropBytes + betweenPropAndRest.size() + groups.size();
    // One DATA chunk per run of packets between the breaks, each pointing at the next.
    std::vector<std::string> chunks(1);
    std::vector<std::int64_t> counts(1, 0);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // A break at i starts a new DATA chunk in front of packet i. Five packets with a break at
        // 2 make chunks of 2 and 3. A break at 0 is ignored, since the first chunk is open
        // already, and one past the last packet has no effect.
        if (std::find(dataBreaks.begin(), dataBreaks.end(), i) != dataBreaks.end() && i > 0) {
            chunks.emplace_back();
            counts.push_back(0);
        }
        chunks.back() += PacketBytes(packets[i]);
        ++counts.back();
    }
    std::string dataBytes;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const std::size_t at = dataStart + dataBytes.size();
        const std::uint64_t size = realmedia::kDataHeadBytes + chunks[k].size();
        // The next chunk starts right where this one ends; 0 marks the last in the chain.
        const std::uint64_t next = k + 1 < chunks.size() ? at + size : 0;
        // Only the first chunk takes the overrides in data, and its nextData applies only while
        // there is a single chunk; with several, the link has to lead to the real next one.
        if (k == 0) {
            dataBytes += realmedia::DataHeadBytes(
                data.size ? Low(*data.size) : size,
                Low(data.numPackets.value_or(
                    chunks.size() == 1 ? static_cast<std::int64_t>(packets.size()) : counts[k])),
                chunks.size() == 1 ? Low(data.nextData) : next);
        } else {
            dataBytes += realmedia::DataHeadBytes(size, Low(counts[k]), next);
        }
        dataBytes += chunks[k];
    }

    std::string bytes = realmedia::ChunkBytes(realmedia::kRmfId, realmedia::kRmfBytes);
    // The header chunks, one DATA chunk and one INDX chunk, as most producers count them.
    realmedia::PutField(bytes, 0, f::kNumHeaders, 4 + streams.size());
    std::string propChunk = realmedia::ChunkBytes(realmedia::kPropId, realmedia::kPropBytes);
    const auto put = [&propChunk](const realmedia::Field& field, std::int64_t value) {
        realmedia::PutField(propChunk, 0, field, Low(value));
    };
    put(f::kPropMaxBitRate, prop.maxBitRate);
    put(f::kPropAvgBitRate, prop.avgBitRate);
    put(f::kPropMaxPacketSize, prop.maxPacketSize);
    put(f::kPropAvgPacketSize, prop.avgPacketSize);
    // The counts and the data offset describe the real file unless the builder sets them
    // otherwise.
    put(f::kPropNumPackets, prop.numPackets.value_or(static_cast<std::int64_t>(packets.size())));
    put(f::kPropDuration, prop.duration);
    put(f::kPropPreroll, prop.preroll);
    put(f::kPropIndexOffset, prop.indexOffset);
    put(f::kPropDataOffset, prop.dataOffset.value_or(static_cast<std::int64_t>(dataStart)));
    put(f::kPropNumStreams, prop.numStreams.value_or(static_cast<std::int32_t>(streams.size())));
    put(f::kPropFlags, prop.flags);
    bytes += propChunk + betweenPropAndRest + groups + dataBytes + afterData;
    // Cutting comes last, so the header fields still describe the uncut file. A position at or
    // past the end leaves the file whole.
    if (truncateAt && *truncateAt < bytes.size()) {
        bytes.resize(*truncateAt);
    }
    return bytes;
}

std::vector<std::uint64_t> RmBuilder::PacketOffsets() const {
    // The packets end where afterData begins, and lie in order before it, with an 18-byte DATA
    // head before each break.
    std::uint64_t at = PacketsEnd();
    // Steps back from the end over each packet, and each DATA head between packets, to reach the
    // first packet. Nothing before the data needs to be known, so the result holds for any header
    // arrangement.
    for (std::size_t i = 0; i < packets.size(); ++i) {
        at -= PacketBytes(packets[i]).size();
        if (i > 0 && std::find(dataBreaks.begin(), dataBreaks.end(), i) != dataBreaks.end()) {
            at -= 18;
        }
    }
    std::vector<std::uint64_t> offsets;
    // Goes forward again over the same sizes. The test for a break has to match the one in Build,
    // or the offsets behind it would be off by a head.
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (i > 0 && std::find(dataBreaks.begin(), dataBreaks.end(), i) != dataBreaks.end()) {
            at += 18;
        }
        offsets.push_back(at);
        at += PacketBytes(packets[i]).size();
    }
    return offsets;
}

std::uint64_t RmBuilder::PacketsEnd() const {
    // Measures a copy without the cut, since the shortened size would say nothing about where the
    // packets end. Each call builds the complete file, so avoid it in loops over packets.
    RmBuilder whole = *this;
    whole.truncateAt.reset();
    return whole.Build().size() - afterData.size();
}

std::vector<IndexEntry> RmBuilder::KeyframeEntries(std::int32_t stream) const {
    const std::vector<std::uint64_t> offsets = PacketOffsets();
    std::vector<IndexEntry> entries;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // Entries come in file order, and the packet number is the position among the packets of
        // all streams, counted from 0, not within this stream.
        if (packets[i].stream == stream && (FlagsOf(packets[i]) & 2) != 0) {
            entries.push_back({packets[i].timestamp, static_cast<std::int64_t>(offsets[i]),
                               static_cast<std::int64_t>(i)});
        }
    }
    return entries;
}

void RmBuilder::AddIndex() {
    // Whatever followed the data is replaced, so a second call does not leave two indexes.
    afterData.clear();
    const auto first = static_cast<std::int64_t>(PacketsEnd());
    std::int64_t at = first;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        // The packet offsets stay right while afterData grows in this loop, because PacketsEnd
        // subtracts its length. A stream without keyframes gets a chunk without entries, which
        // keeps the chain complete.
        const std::vector<IndexEntry> entries = KeyframeEntries(streams[k].streamNumber);
        const auto size = static_cast<std::int64_t>(realmedia::kIndexHeadBytes +
                                                    realmedia::kIndexEntryBytes * entries.size());
        // Each chunk names the file offset of the next, and the last one names 0.
        const std::int64_t next = k + 1 < streams.size() ? at + size : 0;
        afterData += IndexChunk(streams[k].streamNumber, entries, next);
        at += size;
    }
    // Filling in this field moves nothing, because it has a fixed width. Packets or streams added
    // afterwards would leave this offset and the entries pointing at the wrong bytes.
    prop.indexOffset = static_cast<std::int32_t>(first);
}

std::string IndexChunk(std::int32_t stream, const std::vector<IndexEntry>& entries,
                       std::int64_t nextIndex, std::optional<std::int64_t> sizeField) {
    std::vector<realmedia::IndexEntry> written;
    written.reserve(entries.size());
    for (const IndexEntry& e : entries) {
        // The fields are 32 bits wide, so larger or negative values keep only their low 32 bits.
        written.push_back({0, static_cast<std::uint32_t>(Low(e.timestamp)),
                           static_cast<std::uint32_t>(Low(e.offset)),
                           static_cast<std::uint32_t>(Low(e.packetNumber))});
    }
    return realmedia::IndexChunkBytes(static_cast<std::uint16_t>(stream), written,
                                      Low(nextIndex) & 0xFFFFFFFFU,
                                      sizeField ? std::optional(Low(*sizeField)) : std::nullopt);
}

std::filesystem::path RmBuilder::WriteTo(const std::filesystem::path& path) const {
    WriteFileBytes(path, Build());
    return path;
}

TempDir::TempDir() {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("korvane-test-" + std::to_string(seed()));
        // create_directory returns false when the name already exists, and another random name is
        // tried; other failures throw at once. The directory is thus a new one, which matters
        // because the destructor deletes it with its contents.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Gives the owner full access to the directory again, in case it was taken away in the
    // meantime and removal would fail. Both calls take an error code, since a destructor must not
    // throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

namespace {

RmBuilder OneVideoStream(int packets) {
    RmBuilder b;
    MdprFields video;
    video.streamNumber = 0;
    video.streamName = "Video Stream";
    video.mimeType = "video/x-pn-realvideo";
    video.typeSpecific = VideoBlock(320, 240, 25, 0);
    b.streams.push_back(video);
    for (int i = 0; i < packets; ++i) {
        Packet p;
        // One packet every 40 ms matches the 25 frames a second in the video block.
        p.timestamp = i * 40;
        p.payloadBytes = 20;
        // Set explicitly, or the packet at timestamp 0 would count as a keyframe.
        p.flags = 0;
        b.packets.push_back(p);
    }
    // The duration is the last packet's timestamp: 10 packets give 360. Without packets the
    // maximum keeps it at 0 instead of -40.
    b.prop.duration = std::max(0, packets - 1) * 40;
    return b;
}

// A file of streams 0 to streams - 1, all image maps, and no packets yet.
RmBuilder ImageMapStreams(int streams) {
    RmBuilder b = OneVideoStream(0);
    b.streams.clear();
    for (int k = 0; k < streams; ++k) {
        MdprFields m;
        m.streamNumber = k;
        m.mimeType = "application/x-pn-imagemap";
        b.streams.push_back(m);
    }
    return b;
}

} // namespace

std::string IndexChainFile(int chunks, std::int32_t stream) {
    RmBuilder b = OneVideoStream(10);
    // Taken while afterData is still empty, so it is where the first index chunk will lie.
    const auto first = static_cast<std::int64_t>(b.PacketsEnd());
    b.prop.indexOffset = static_cast<std::int32_t>(first);
    for (int k = 0; k < chunks; ++k) {
        // An index chunk without entries is 20 bytes long, so three chunks lie at first, first +
        // 20 and first + 40, and the last one ends the chain with 0.
        const std::int64_t next = k + 1 < chunks ? first + std::int64_t{20} * (k + 1) : 0;
        b.afterData += IndexChunk(stream, {}, next);
    }
    return b.Build();
}

std::string MdprHeadsFile(int heads) {
    RmBuilder b = OneVideoStream(10);
    for (int k = 0; k < heads; ++k) {
        // Each of these chunks is just a head of 10 bytes, so it claims to be a stream description
        // but holds none of its fields. They go ahead of the real one, and Build includes them
        // when it computes the data offset.
        b.betweenPropAndRest += ByteWriter().Id("MDPR").BE32(10).BE16(0).Bytes();
    }
    return b.Build();
}

std::string ManyStreamsFile(int streams, int packets) {
    RmBuilder b = ImageMapStreams(streams);
    for (int i = 0; i < packets; ++i) {
        Packet p;
        // All packets belong to the last stream, so the ones before it are described but stay
        // empty.
        p.stream = streams - 1;
        p.timestamp = i * 40;
        p.payloadBytes = 20;
        p.flags = 0;
        b.packets.push_back(p);
    }
    b.prop.duration = std::max(0, packets - 1) * 40;
    return b.Build();
}

std::string BackwardsStreamsFile(int streams) {
    RmBuilder b = ImageMapStreams(streams);
    // The outer loop runs over the timestamps, so each stream has its packet at 40 before its
    // packet at 0, and time runs backwards once in every stream.
    for (const std::int32_t t : {40, 0}) {
        for (int k = 0; k < streams; ++k) {
            Packet p;
            p.stream = k;
            p.timestamp = t;
            p.payloadBytes = 8;
            p.flags = 0;
            b.packets.push_back(p);
        }
    }
    b.prop.duration = 40;
    return b.Build();
}

std::string DeepMetadataFile(std::size_t rootName, int levels) {
    MetadataProperty root{std::string(rootName, 'r'), 1, "root", {}};
    // The pointer follows the newest property down the chain. It stays valid because each children
    // list receives a single element and is not touched again. MetadataPropertyBytes later
    // recurses once for each level.
    MetadataProperty* at = &root;
    for (int k = 0; k < levels; ++k) {
        at->children.push_back({"n" + std::to_string(k), 1, "v", {}});
        at = &at->children.back();
    }
    RmBuilder b = OneVideoStream(10);
    b.afterData = MetadataChunk(root);
    return b.Build();
}

std::string SharedMetadataFile(int levels, std::size_t name) {
    std::string inner;
    // Works from the innermost property outwards, so the size of what it encloses is known at each
    // step.
    for (int k = levels - 1; k >= 0; --k) {
        const std::string own = std::string(name, static_cast<char>('a' + k % 26)) + '\0';
        const std::size_t valueOffset = 28 + own.size();
        const std::size_t tableOffset = valueOffset + 4 + 1;
        // The table holds two entries of 8 bytes and the child follows it. With a name of 3
        // letters the value is at 32, the table at 37 and the child at 53.
        const std::size_t childAt = tableOffset + 16;
        // The innermost property states 0 children, although its two table entries are still
        // written.
        const int children = inner.empty() ? 0 : 2;
        ByteWriter w;
        w.BE32(static_cast<std::int64_t>(childAt + inner.size())).BE32(1).BE32(0);
        w.BE32(static_cast<std::int64_t>(valueOffset)).BE32(static_cast<std::int64_t>(tableOffset));
        w.BE32(children).BE32(static_cast<std::int64_t>(own.size())).Raw(own);
        w.BE32(1).Raw("v");
        // Both entries name the one child that follows the table.
        w.BE32(static_cast<std::int64_t>(childAt)).BE32(0);
        // A reader that follows both entries meets twice as many properties at each level: with 10
        // levels the innermost is reached 512 times, though it is stored once.
        w.BE32(static_cast<std::int64_t>(childAt)).BE32(1);
        inner.insert(0, w.Bytes());
    }
    // Framed just as in MetadataChunk, which cannot be used here because its tree writes every
    // child separately.
    ByteWriter section;
    section.Id("RJMD").BE32(0x10000).Raw(inner);
    ByteWriter chunk;
    chunk.Id("RMMD").BE32(static_cast<std::int64_t>(8 + section.Size() + 12)).Raw(section.Bytes());
    chunk.Id("RMJE").BE32(1).BE32(static_cast<std::int64_t>(section.Size()));
    RmBuilder b = OneVideoStream(10);
    b.afterData = chunk.Bytes();
    return b.Build();
}

std::string MultiRateStreamsFile(int streams, int substreams) {
    RmBuilder b = OneVideoStream(0);
    b.streams.clear();
    std::vector<std::int32_t> rules;
    rules.reserve(static_cast<std::size_t>(std::max(substreams, 0)));
    for (int k = 0; k < substreams; ++k) {
        rules.push_back(k);
    }
    // The substreams' blocks are empty strings, so each adds only its length of 0, and rule k maps
    // to substream k.
    const std::string block =
        MultiRateBlock(rules, std::vector<std::string>(static_cast<std::size_t>(substreams)));
    for (int k = 0; k < streams; ++k) {
        MdprFields m;
        m.streamNumber = k;
        m.mimeType = "video/x-pn-multirate-realvideo";
        m.typeSpecific = block;
        b.streams.push_back(m);
    }
    for (int i = 0; i < 2 * streams; ++i) {
        Packet p;
        // Packets go round the streams twice: with 3 streams the order is 0, 1, 2, 0, 1, 2, at one
        // packet per millisecond.
        p.stream = i % streams;
        p.timestamp = i;
        p.payloadBytes = 20;
        p.flags = 0;
        p.group = static_cast<std::uint16_t>(i % 8);
        b.packets.push_back(p);
    }
    b.prop.duration = 2 * streams;
    return b.Build();
}

std::vector<NamedFile> WalkFixtures() {
    RmBuilder b = RmBuilder::AudioAndVideo();
    b.prop.duration = 120000;
    // Makes 3000 video packets, one every 40 ms, and 600 audio packets, one every 200 ms. Video
    // payloads vary by the second from 600 to 1140 bytes, and a video keyframe comes every 2
    // seconds.
    for (std::int32_t ms = 0; ms < 120000; ms += 40) {
        Packet video;
        video.stream = 1;
        video.timestamp = ms;
        video.payloadBytes = 600 + (ms / 1000 % 7) * 90;
        video.flags = ms % 2000 == 0 ? 0x02 : 0;
        b.packets.push_back(video);
        // Audio follows the video packet of the same time, so the first packet in the file is a
        // video packet.
        if (ms % 200 == 0) {
            Packet audio;
            audio.timestamp = ms;
            audio.payloadBytes = 300;
            b.packets.push_back(audio);
        }
    }
    // Called after the last packet, because the index stores their offsets.
    b.AddIndex();
    std::vector<NamedFile> files;
    const std::string sound = b.Build();
    files.push_back({"sound", sound});

    // Zeros over 40 packets from the middle of the data on: the walk resyncs after them.
    const std::vector<std::uint64_t> offsets = b.PacketOffsets();
    const std::size_t middle = offsets.size() / 2;
    std::string zeros = sound;
    // The offsets are those of the sound file, and overwriting keeps its length. Packets 1800 to
    // 1839 vanish while everything after them stays in place, index included.
    std::fill(zeros.begin() + static_cast<std::ptrdiff_t>(offsets[middle]),
              zeros.begin() + static_cast<std::ptrdiff_t>(offsets[middle + 40]), '\0');
    files.push_back({"zeros-in-the-middle", zeros});

    RmBuilder low = b;
    // Only the count in PROP is lowered; the DATA head still states all 3600 packets, so the two
    // disagree.
    low.prop.numPackets = 10;
    files.push_back({"low-prop-count", low.Build()});

    // The first packet has a head of 12 bytes and a payload of 600. Cutting 200 bytes in keeps its
    // head and 188 bytes of payload, so not one packet is complete.
    files.push_back({"cut-in-the-first-packet", sound.substr(0, offsets[0] + 200)});
    return files;
}

} // namespace rmwriter
