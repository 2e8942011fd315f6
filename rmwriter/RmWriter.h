// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/FormatWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Writes RealMedia files field by field: the test fixtures, the fuzz seeds and the benchmark
// files. Every field has a plain default; a caller sets the few that matter to it, and the
// writer derives the rest (lengths, dataOffset, numStreams, numPackets) unless the caller
// overrides them to make a malformed file.
namespace rmwriter {

// Big-endian bytes field after field: the format's own writer. The chunks' fixed fields are
// placed by its field list.
using realmedia::ByteWriter;

struct PropFields {
    std::int32_t maxBitRate = 0;
    std::int32_t avgBitRate = 0;
    std::int32_t maxPacketSize = 0;
    std::int32_t avgPacketSize = 0;
    std::optional<std::int64_t> numPackets; // default: the number of packets
    std::int32_t duration = 0;
    std::int32_t preroll = 0;
    std::int32_t indexOffset = 0;
    std::optional<std::int64_t> dataOffset; // default: where the DATA chunk lands
    std::optional<std::int32_t> numStreams; // default: the number of streams
    std::int32_t flags = 0;
};

struct ContFields {
    std::string title;
    std::string author;
    std::string copyright;
    std::string comment;
    // Length fields to write instead of the texts' sizes (a negative one, say).
    std::optional<std::int32_t> titleLen, authorLen, copyrightLen, commentLen;
};

struct MdprFields {
    std::int32_t streamNumber = 0;
    std::int32_t maxBitRate = 0;
    std::int32_t avgBitRate = 0;
    std::int32_t maxPacketSize = 0;
    std::int32_t avgPacketSize = 0;
    std::int32_t startTime = 0;
    std::int32_t preroll = 0;
    std::int32_t duration = 0;
    std::string streamName;
    std::string mimeType;
    std::string typeSpecific;
    std::optional<std::int64_t> typeSpecificLen; // default: typeSpecific.size()
};

struct Packet {
    std::int32_t stream = 0;
    std::int32_t timestamp = 0;
    std::int32_t payloadBytes = 0;         // after the packet head (12 bytes, 13 for version 1)
    std::optional<std::int64_t> sizeField; // default: head + payloadBytes, in the length field
    std::int32_t objectVersion = 0;
    std::optional<std::uint8_t> flags; // default: keyframe (0x02) at timestamp 0, else 0
    // The packet group byte of a version 0 head, or the rule of a version 1 head.
    std::uint16_t group = 0;
    std::optional<std::string> payload = {}; // the payload's bytes; default: payloadBytes of 0x55
};

// The DATA chunk's own head, where a caller wants it to disagree with the packets.
struct DataFields {
    std::optional<std::int64_t> size;       // default: 18 + the packets' bytes
    std::optional<std::int64_t> numPackets; // default: the number of packets
    std::int64_t nextData = 0;
};

// One entry of an INDX chunk: the timestamp, file offset and 0-based number (over all streams)
// of a packet.
struct IndexEntry {
    std::int64_t timestamp = 0;
    std::int64_t offset = 0;
    std::int64_t packetNumber = 0;
};

// An INDX chunk as the format's writer lays it out: a 20-byte head (size, version, number of
// entries, stream, offset of the next INDX chunk), then 14 bytes per entry; each number's low
// bits.
std::string IndexChunk(std::int32_t stream, const std::vector<IndexEntry>& entries,
                       std::int64_t nextIndex, std::optional<std::int64_t> sizeField = {});

enum class ChunkOrder { ContFirst, MdprFirst, NoCont };

// The RealVideo block: width, height and the 16.16 frame rate at the positions players read.
std::string VideoBlock(std::int32_t width, std::int32_t height, std::int32_t fpsWhole,
                       std::int32_t fpsFraction256);
// The RealAudio block (version 5 layout): flavour, frequency, channels and a 4-letter codec.
std::string AudioBlock(std::int32_t flavour, std::int32_t frequency, std::int32_t channels,
                       const std::string& codec);
// The older version 4 block: rate and channels earlier, codec as a length-prefixed text.
std::string AudioBlockV4(std::int32_t flavour, std::int32_t frequency, std::int32_t channels,
                         const std::string& codec);
// A RealAudio block with every field that says how its packets carry the codec's frames, in
// the version 4 or version 5 layout.
struct RealAudioFields {
    int version = 5;
    std::string codec = "cook";
    std::string interleaver = "genr";
    std::int32_t flavour = 0;
    std::int32_t codedFrameBytes = 0;
    std::int32_t subPacketH = 1;     // the packets one interleaved block spans
    std::int32_t frameBytes = 0;     // each packet's share of a block
    std::int32_t subPacketBytes = 0; // genr: the unit the packets are interleaved in
    std::int32_t sampleRate = 8000;
    std::int32_t channels = 1;
    // Written with its 32-bit length after the fields (cook, atrc, sipr and AAC read it).
    std::optional<std::string> codecData;
};
std::string RealAudioBlock(const RealAudioFields& fields);

// One packet's payload of interleaved audio; a block's first packet carries the keyframe flag.
struct AudioPayload {
    std::string bytes;
    bool blockStart = false;
};
// The codec's frames laid into packets as the fields' interleaver lays them: genr, Int4 and sipr
// fill blocks of subPacketH * frameBytes bytes (the last one padded with zeros) and spread each
// over subPacketH packets; vbrs and vbrf put up to vbrFrames frames in a packet behind their
// count and lengths; Int0 cuts the frames' bytes into packets of frameBytes.
std::vector<AudioPayload> InterleaveAudio(const RealAudioFields& fields,
                                          const std::vector<std::string>& frames,
                                          int vbrFrames = 4);

struct FileInfoProperty {
    std::string name;
    std::int32_t type = 2; // 0 integer, 2 text
    std::string value;     // the value bytes as stored
};
// A physical stream a logical stream lists, with the offset of its data.
struct PhysicalStream {
    std::int32_t stream = 0;
    std::int64_t dataOffset = 0;
};
// The block of a logical stream (file information included): its physical streams, the
// physical stream of each rule, then the properties.
std::string FileInfoBlock(const std::vector<FileInfoProperty>& properties,
                          const std::vector<PhysicalStream>& physical = {},
                          const std::vector<std::int32_t>& ruleStreams = {});
// A multi-rate block: "MLTI", the substream of each rule, then one ordinary block per substream.
std::string MultiRateBlock(const std::vector<std::int32_t>& ruleSubstreams,
                           const std::vector<std::string>& substreams);

// One property of a metadata section, with its sub-properties. Types: 1 text, 3 flag,
// 4 integer, 5 binary, 9 grouping ...
struct MetadataProperty {
    std::string name;
    std::int32_t type = 1;
    std::string value; // the value bytes as stored
    std::vector<MetadataProperty> children;
};
// The RMMD chunk: "RJMD", the version, the root property, then the RMJE footer.
std::string MetadataChunk(const MetadataProperty& root);
std::string MetadataPropertyBytes(const MetadataProperty& property);
// A 128-byte ID3v1 tag; a track above 0 makes it ID3v1.1.
std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                     const std::string& year, const std::string& comment, int track, int genre);

// A raw RealAudio file header (no RMF container), versions 3, 4 and 5; dataBytes of audio data
// follow it.
struct RawAudioFields {
    int version = 4;
    std::string codec = "dnet";
    std::int32_t flavour = 4;
    std::int32_t sampleRate = 22050;
    std::int32_t channels = 1;
    std::string title, author, copyright, comment;
    std::int64_t dataBytes = 0;
    std::optional<std::int64_t> dataSizeField; // default: dataBytes
};
std::string RawAudioFile(const RawAudioFields& fields);
std::string Int32Bytes(std::int64_t v); // big-endian, for integer property values

class RmBuilder {
public:
    PropFields prop;
    std::optional<ContFields> cont = ContFields{};
    std::vector<MdprFields> streams;
    std::vector<Packet> packets;
    DataFields data;
    ChunkOrder order = ChunkOrder::ContFirst;
    std::string betweenPropAndRest; // raw bytes (an unknown chunk) after PROP
    // When not empty, the header chunks after PROP in this order instead of `order`: "CONT",
    // "MDPR n" for streams[n], and anything else as raw bytes (an unknown chunk, say).
    std::vector<std::string> headerOrder;
    std::string afterData; // raw bytes after the packets (an index, a tail)
    // Packet indices at which a further DATA chunk begins; the chunks are chained by their
    // next-data offsets. data applies to the first chunk.
    std::vector<std::size_t> dataBreaks;
    std::optional<std::size_t> truncateAt; // cut the file to this many bytes

    // A common case: one audio stream (0) and one video stream (1).
    static RmBuilder AudioAndVideo();

    std::string Build() const;
    // Where Build puts each packet (0-based file offsets), and the offset right after the last
    // one, where afterData begins.
    std::vector<std::uint64_t> PacketOffsets() const;
    std::uint64_t PacketsEnd() const;
    // An entry for every keyframe packet of the stream, as Build places them.
    std::vector<IndexEntry> KeyframeEntries(std::int32_t stream) const;
    // afterData becomes one INDX chunk per stream with keyframe entries, chained, and
    // prop.indexOffset points at the first.
    void AddIndex();
    // Writes the bytes to path; returns path for convenience.
    std::filesystem::path WriteTo(const std::filesystem::path& path) const;
};

// Files shaped to run a checker's repeated findings and walks past any bound, small enough for a
// fuzz corpus. Each is a sound file apart from what its name says.
//
// One video stream (0) of `packets` packets, and at the index offset a chain of `chunks` INDX
// chunks of 20 bytes for `stream` (one no MDPR chunk declares), each naming the next.
std::string IndexChainFile(int chunks, std::int32_t stream);
// After PROP, `heads` MDPR chunks of only their 10-byte head, then one stream and its packets.
std::string MdprHeadsFile(int heads);
// MDPR chunks for the streams 0 to streams - 1 (not all of them are held by a checker), and
// `packets` packets of the last stream.
std::string ManyStreamsFile(int streams, int packets);
// `streams` streams whose timestamps each go back once.
std::string BackwardsStreamsFile(int streams);

// Hostile tables, as large as their arguments make them.
// A metadata section whose root has a name of rootName bytes, with `levels` properties nested
// below it, one in the other, each with a short name and a text value.
std::string DeepMetadataFile(std::size_t rootName, int levels);
// A metadata section of `levels` properties nested one in the other, each one's sub-property
// table naming the next one twice (2^levels paths from the root down), names of `name` bytes.
std::string SharedMetadataFile(int levels, std::size_t name);
// `streams` multi-rate video streams of `substreams` empty substream blocks and as many rules.
std::string MultiRateStreamsFile(int streams, int substreams);

// A sound file and damaged copies of it, for the walks that must agree on them: 120 s of audio
// (stream 0) and video (stream 1) with an index, and its copies with a run of zero bytes over the
// packets from the middle of the data on, a properties chunk that announces 10 packets, and a cut
// inside the first packet. Each is named for its defect ("sound", "zeros-in-the-middle",
// "low-prop-count", "cut-in-the-first-packet").
struct NamedFile {
    std::string name;
    std::string bytes;
};
std::vector<NamedFile> WalkFixtures();

// A fresh directory removed again at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace rmwriter
