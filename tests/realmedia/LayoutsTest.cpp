// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-rate and logical stream tables, the metadata section with its ID3v1 tag, and raw
// RealAudio headers: decoded from blocks the writer builds, and from the real samples.
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/Metadata.h"
#include "realmedia/RawAudio.h"
#include "realmedia/StreamDecoders.h"
#include "realmedia/StreamLayouts.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::string_literals;
using realmedia::MetadataEntry;
using rmwriter::MetadataProperty;

// The build has to define this macro as the path of a directory that holds exiftool_Real.rm and
// exiftool_Real.ra; the two RealSample tests stop at their first assertion when their sample is
// absent.
const std::filesystem::path kSamples = KORVANE_SAMPLES_DIR;

TEST(MultiRate, EachSubstreamGetsTheUsualLinesInOrder) {
    // The first list maps rules to substreams, the second holds the substreams' own blocks: rule 0
    // uses the 320x240 one, rules 1 and 2 share the 640x480 one. The report follows the blocks,
    // not the rules, so three rules still give two descriptions.
    const std::string video = rmwriter::MultiRateBlock(
        {0, 1, 1}, {rmwriter::VideoBlock(320, 240, 15, 0), rmwriter::VideoBlock(640, 480, 30, 0)});
    std::string report;
    realmedia::DescribeVideo(video, report, ".");
    EXPECT_EQ(report, "Video resolution : 320x240\r\nFrame rate : 15 fps\r\n"
                      "Video resolution : 640x480\r\nFrame rate : 30 fps\r\n");

    const std::string audio =
        rmwriter::MultiRateBlock({1, 0}, {rmwriter::AudioBlock(2, 22050, 1, "cook"),
                                          rmwriter::AudioBlock(7, 44100, 2, "cook")});
    // The describing functions append to the report they are given, so the video text has to go
    // before the audio text can be compared as a whole.
    report.clear();
    realmedia::DescribeAudio(audio, report);
    EXPECT_EQ(report, "Codec name : COOK - 2\r\nChannels : 1\r\nFrequency : 22050 Hz\r\n"
                      "Codec name : COOK - 7\r\nChannels : 2\r\nFrequency : 44100 Hz\r\n");

    // An error in the second substream appends nothing of the first.
    report = "before";
    // The first block is valid, as the test's opening lines show; the second one's width of 40000
    // is what raises the error. Text for the first must therefore be held back until every
    // substream has decoded.
    EXPECT_THROW(realmedia::DescribeVideo(
                     rmwriter::MultiRateBlock({}, {rmwriter::VideoBlock(320, 240, 15, 0),
                                                   rmwriter::VideoBlock(40000, 240, 15, 0)}),
                     report, "."),
                 realmedia::Error);
    EXPECT_EQ(report, "before");
}

TEST(MultiRate, TablesAndCutBlocks) {
    const std::string block = rmwriter::MultiRateBlock({0, 1, 1}, {"abc", "defgh"});
    // The decoded blocks are string views, which own no bytes, so the block they were read from is
    // kept in a named variable for as long as they are compared.
    const auto multi = realmedia::DecodeMultiRate(block);
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->ruleSubstreams, (std::vector<std::uint16_t>{0, 1, 1}));
    EXPECT_EQ(multi->blocks, (std::vector<std::string_view>{"abc", "defgh"}));
    EXPECT_FALSE(multi->cut);

    // Cut inside the second block: it keeps the bytes that are there.
    const auto cut =
        realmedia::DecodeMultiRate(std::string_view(block).substr(0, block.size() - 2));
    ASSERT_TRUE(cut);
    // The last block is 5 bytes long and 2 are gone, so 3 remain. The views must not outlive their
    // bytes, which is why the shortened input is a view of the full block and not a temporary
    // string.
    EXPECT_EQ(cut->blocks, (std::vector<std::string_view>{"abc", "def"}));
    EXPECT_TRUE(cut->cut);

    // A single-rate block yields no value at all, while the bare tag yields a value with no
    // blocks. Callers can so tell "not multi-rate" from "multi-rate but empty".
    EXPECT_FALSE(realmedia::DecodeMultiRate(rmwriter::VideoBlock(1, 1, 1, 0)));
    EXPECT_EQ(realmedia::DecodeMultiRate("MLTI")->blocks.size(), 0u);

    // Asked for fewer blocks, it keeps those and counts every whole one, the cut one too.
    const auto first = realmedia::DecodeMultiRate(block, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->blocks, (std::vector<std::string_view>{"abc"}));
    EXPECT_EQ(first->substreams, 2u);
    // The limit of 1 applies to the blocks alone: the rule table still comes back with its 3
    // entries.
    EXPECT_EQ(first->ruleSubstreams.size(), 3u);
    EXPECT_EQ(realmedia::DecodeMultiRate(block.substr(0, block.size() - 2), 0)->substreams, 2u);
    // The last block has 5 bytes of data, so taking 6 off the end also removes one byte of its
    // length field. Taking off 2 leaves the length whole, and the substream still counts.
    EXPECT_EQ(realmedia::DecodeMultiRate(block.substr(0, block.size() - 6), 0)->substreams, 1u)
        << "a length cut short is no substream";
}

// A file's tables are decoded once for all their readers, keeping only the blocks those take:
// perTable of each, inAll in all, in MDPR order.
TEST(MultiRate, TablesOfAFileKeepBoundedBlocks) {
    // With 2 blocks a table and 3 in all, stream 0 takes "a" and "b", which leaves 1 for stream 2,
    // and stream 3 gets none. The limits drop blocks but not counts, so stream 2 still reports 3
    // substreams.
    std::vector<realmedia::MdprHeader> streams(4);
    streams[0].typeSpecificData = rmwriter::MultiRateBlock({0}, {"a", "b", "c"});
    streams[1].typeSpecificData = rmwriter::VideoBlock(1, 1, 1, 0);
    streams[2].typeSpecificData = rmwriter::MultiRateBlock({0}, {"d", "e", "f"});
    streams[3].typeSpecificData = rmwriter::MultiRateBlock({0}, {"g"});
    const realmedia::MultiRateTables tables(streams, 2, 3);
    ASSERT_NE(tables.Of(0), nullptr);
    EXPECT_EQ(tables.Of(0)->blocks, (std::vector<std::string_view>{"a", "b"}));
    // The lookup goes by position in the vector. Null stands both for a stream without a
    // multi-rate table and for a position past the end, as with 4 below.
    EXPECT_EQ(tables.Of(1), nullptr);
    EXPECT_EQ(tables.Of(2)->blocks, (std::vector<std::string_view>{"d"}));
    EXPECT_EQ(tables.Of(2)->substreams, 3u);
    // A table whose blocks no longer fit the total is still present, with an empty list, so it is
    // not mistaken for a single-rate stream.
    EXPECT_TRUE(tables.Of(3)->blocks.empty());
    EXPECT_EQ(tables.Of(3)->substreams, 1u);
    EXPECT_EQ(tables.Of(4), nullptr);
}

TEST(LogicalStream, StreamTableRulesAndProperties) {
    // A property is a name, a type and raw value bytes: type 2 is text here, and type 0 is a
    // big-endian integer, so 0, 0, 0, 7 is reported as 7. The s suffix keeps the zero bytes, at
    // which a plain literal would end.
    const std::string block = rmwriter::FileInfoBlock(
        {{"Title", 2, "Movie"}, {"N", 0, "\0\0\0\7"s}}, {{1, 716}, {2, 9000}}, {0, 1, 1, 0});
    const realmedia::LogicalStream logical = realmedia::DecodeLogicalStream(block);
    EXPECT_EQ(logical.streams, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(logical.dataOffsets, (std::vector<std::uint32_t>{716, 9000}));
    EXPECT_EQ(logical.ruleStreams, (std::vector<std::uint16_t>{0, 1, 1, 0}));
    EXPECT_EQ(logical.propertyCount, 2);
    EXPECT_FALSE(logical.cut);

    std::string report;
    realmedia::DescribeFileInfo(block, report);
    EXPECT_EQ(report, "Title : Movie\r\nN : 7\r\n");

    // Twenty bytes end before the tables do. That sets the flag and throws nothing, so a caller
    // has to look at it before relying on the tables.
    EXPECT_TRUE(realmedia::DecodeLogicalStream(block.substr(0, 20)).cut);
}

TEST(MimeTypes, MultiRateTypesStandForTheirSingleRateOnes) {
    const std::pair<const char*, const char*> cases[] = {
        {"audio/x-pn-multirate-realaudio", "AUDIO/X-PN-REALAUDIO"},
        {"video/x-pn-multirate-realvideo", "VIDEO/X-PN-REALVIDEO"},
        {"logical-audio/x-pn-multirate-realaudio", "LOGICAL-AUDIO/X-PN-REALAUDIO"},
        {"logical-video/x-pn-multirate-realvideo", "LOGICAL-VIDEO/X-PN-REALVIDEO"},
        {"video/x-pn-realvideo", "VIDEO/X-PN-REALVIDEO"},
        {"logical-fileinfo", "LOGICAL-FILEINFO"},
        {"application/x-pn-realevent", "APPLICATION/X-PN-REALEVENT"},
    };
    // The result is in upper case with "multirate-" taken out, and a "logical-" prefix stays.
    // Types without that part are changed in case only.
    for (const auto& [type, media] : cases) {
        EXPECT_EQ(realmedia::MediaMimeType(type), media) << type;
    }
    // The capital L checks that the prefix is matched without regard to case.
    EXPECT_TRUE(realmedia::IsLogicalMimeType("Logical-fileinfo"));
    EXPECT_FALSE(realmedia::IsLogicalMimeType("audio/x-pn-realaudio"));
    EXPECT_EQ(realmedia::VideoCodec(rmwriter::VideoBlock(1, 1, 1, 0)), "RV40");
    // An unfamiliar tag in place of the expected one gives an empty codec name, not an exception.
    EXPECT_EQ(realmedia::VideoCodec("\0\0\0\x22VIDX"s), "");
}

// Builds the property tree the metadata tests share. As the expected entries show, type 1 is text,
// 3 a flag, 4 an integer and 9 a group; the type 5 picture yields no entry. Changing the tree
// changes the count of 7 entries that the trailer test expects.
MetadataProperty Root() {
    MetadataProperty track{"Track", 9, "", {}};
    // The values cover the decoder's special cases: trailing spaces and zeros are trimmed from
    // "Folk", and "Lyrics" has both a value and a child. "Swapped" would be 1224736768 in
    // big-endian order but is expected as 73, its little-endian reading.
    track.children = {{"Category", 1, "Folk  \0\0"s, {}},
                      {"Number", 4, "\0\0\0\x05"s, {}},
                      {"Swapped", 4, "\x49\0\0\0"s, {}},
                      {"Lyrics", 1, "la la", {{"DataSize", 4, "\0\0\0\x05"s, {}}}},
                      {"Picture", 5, "\x89PNG", {}},
                      {"Live", 3, "\x01"s, {}}};
    MetadataProperty root{"", 9, "\0"s, {}};
    // The list copies the track, so its children must be filled in before this point. The root's
    // empty name adds nothing to the paths: keys start with "Title" or "Track", without a leading
    // slash.
    root.children = {{"Title", 1, "A Song\0"s, {}}, track};
    return root;
}

// Flattens a section to "path=value" strings so that a whole tree can be compared in one
// expectation. The kind decides which of text, number and flag is read.
std::vector<std::string> Entries(const realmedia::MetadataSection& section) {
    std::vector<std::string> out;
    for (const MetadataEntry& e : section.entries) {
        out.push_back(e.key + "=" +
                      (e.kind == MetadataEntry::Kind::Text      ? e.text
                       : e.kind == MetadataEntry::Kind::Integer ? std::to_string(e.number)
                                                                : (e.flag ? "true" : "false")));
    }
    return out;
}

TEST(Metadata, PropertiesFromTheRootDown) {
    const std::string chunk = rmwriter::MetadataChunk(Root());
    // The decoder takes the section without its 8-byte chunk head and 12-byte footer, hence 20
    // bytes less than the chunk.
    const realmedia::MetadataSection section =
        realmedia::DecodeMetadata(std::string_view(chunk).substr(8, chunk.size() - 20));
    EXPECT_TRUE(section.wellFormed) << section.problem;
    EXPECT_EQ(Entries(section),
              (std::vector<std::string>{"Title=A Song", "Track/Category=Folk", "Track/Number=5",
                                        "Track/Swapped=73", "Track/Lyrics=la la",
                                        "Track/Lyrics/DataSize=5", "Track/Live=true"}));
}

TEST(Metadata, BrokenSectionsAreNotWellFormed) {
    const std::string good = rmwriter::MetadataChunk(Root()).substr(8);
    const std::string rjmd = good.substr(0, good.size() - 12);
    // Works on a fresh copy each time, so every case has just one defect. Position 8 is where the
    // root property starts, with its size first; its sub-property offset lies 16 bytes further on.
    const auto patched = [&rjmd](std::size_t at, std::uint32_t value) {
        std::string bytes = rjmd;
        bytes.replace(at, 4, rmwriter::Int32Bytes(value));
        return bytes;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"cut in a property", rjmd.substr(0, rjmd.size() - 3)},
        {"root size past the section", patched(8, 100000)},
        {"root size short of the footer", rjmd + "xxxx"},
        {"sub-property offset outside", patched(8 + 16, 3)},
        {"no RJMD", "RJMX" + rjmd.substr(4)},
        {"head only", rjmd.substr(0, 6)},
    };
    for (const auto& [name, bytes] : cases) {
        // The second argument is the section's place in the file, and problems are reported as
        // file offsets. With 1000 as the base, a fault in the first hundred bytes reads "at offset
        // 10" and two more digits.
        const realmedia::MetadataSection section = realmedia::DecodeMetadata(bytes, 1000);
        EXPECT_FALSE(section.wellFormed) << name;
        EXPECT_NE(section.problem.find("at offset 10"), std::string::npos) << section.problem;
    }
}

// Sections shaped to cost out of all proportion: a long root name over many levels, many
// entries, and sub-property tables that name one child twice at every level.
TEST(Metadata, HostileSectionsStayInBounds) {
    rmwriter::TempDir dir;
    // Goes through a real file because the limits are to hold on the path that reads a trailer.
    // The section is returned by value, as the input and the reader end with the call.
    const auto trailer = [&dir](const std::string& bytes) {
        rmwriter::WriteFileBytes(dir / "meta.rm", bytes);
        const realmedia::Input input = realmedia::Input::Open((dir / "meta.rm").string());
        realmedia::FileReader file(input, 4096);
        return *realmedia::ReadTrailer(file).metadata;
    };
    {
        // Keys are full paths, so each repeats the long root name: 32 keys of at least 300,000
        // bytes would need over 9.6 MB. Three are held and the other 29 only counted, and the
        // section still counts as well formed.
        const realmedia::MetadataSection deep = trailer(rmwriter::DeepMetadataFile(300000, 31));
        EXPECT_TRUE(deep.wellFormed) << deep.problem;
        std::size_t held = 0;
        for (const MetadataEntry& e : deep.entries) {
            held += e.key.size() + e.text.size();
        }
        EXPECT_LE(held, realmedia::kMaxMetadataBytes);
        EXPECT_EQ(deep.entries.size(), 3U);
        EXPECT_EQ(deep.entries.size() + deep.entriesNotHeld, 32U);
    }
    {
        MetadataProperty root{"", 9, "", {}};
        for (int k = 0; k < 1500; ++k) {
            root.children.push_back({"k" + std::to_string(k), 1, "v", {}});
        }
        rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
        b.afterData = rmwriter::MetadataChunk(root);
        const realmedia::MetadataSection many = trailer(b.Build());
        // Of the 1500 values, 500 are counted but not held, which puts the limit at 1000. The root
        // has an empty value and adds no entry.
        EXPECT_EQ(many.entries.size(), realmedia::kMaxMetadataEntries);
        EXPECT_EQ(many.entriesNotHeld, 500U);
    }
    {
        // If each of 20 levels doubled the paths, following them all would take about a million
        // visits. Stopping at the first property met again keeps the work in line with the number
        // of properties.
        const realmedia::MetadataSection shared = trailer(rmwriter::SharedMetadataFile(20, 8));
        EXPECT_FALSE(shared.wellFormed);
        EXPECT_NE(shared.problem.find("reached a second time"), std::string::npos)
            << shared.problem;
        EXPECT_EQ(shared.entries.size(), 20U) << "each property once, down the first path";
    }
}

TEST(Metadata, TrailerAfterTheIndexWithId3) {
    rmwriter::TempDir dir;
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    b.packets.resize(2);
    b.packets[1].stream = 1;
    b.AddIndex();
    // The index is already part of the data after the packets, and the metadata is not yet, so
    // this sum is right only between those two steps.
    const std::uint64_t sectionAt = b.PacketsEnd() + b.afterData.size();
    b.afterData += rmwriter::MetadataChunk(Root());
    b.afterData += rmwriter::Id3v1Tag("Title", "Artist", "Album", "1999", "Comment", 3, 12);
    const auto path = b.WriteTo(dir / "tagged.rm");
    const realmedia::Input input = realmedia::Input::Open(path.string());
    realmedia::FileReader file(input, 4096);
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    ASSERT_TRUE(trailer.metadata);
    EXPECT_TRUE(trailer.metadata->wellFormed) << trailer.metadata->problem;
    // The range covers the whole chunk, with its head and footer, unlike the bytes the decoder is
    // given. It ends where the 128-byte ID3v1 tag begins.
    EXPECT_EQ(trailer.metadata->begin, sectionAt);
    EXPECT_EQ(trailer.metadata->end, file.Size() - 128);
    EXPECT_EQ(trailer.metadata->entries.size(), 7u);
    ASSERT_TRUE(trailer.id3);
    EXPECT_EQ(trailer.id3Offset, file.Size() - 128);
    EXPECT_EQ(trailer.id3->title, "Title");
    EXPECT_EQ(trailer.id3->year, "1999");
    EXPECT_EQ(trailer.id3->track, 3);
    EXPECT_EQ(trailer.id3->genre, 12);

    // A footer whose size reaches before the start of the file.
    std::string bytes = rmwriter::ReadFileBytes(path);
    // The footer's size is its last 4 bytes, directly before the 128-byte tag. The section is then
    // still reported, marked as not well formed, so a damaged one can be told from none.
    bytes.replace(bytes.size() - 128 - 4, 4, rmwriter::Int32Bytes(0x7FFFFFF0));
    rmwriter::WriteFileBytes(path, bytes);
    const realmedia::Input brokenInput = realmedia::Input::Open(path.string());
    realmedia::FileReader broken(brokenInput, 4096);
    const realmedia::FileTrailer bad = realmedia::ReadTrailer(broken);
    ASSERT_TRUE(bad.metadata);
    EXPECT_FALSE(bad.metadata->wellFormed);
}

TEST(Metadata, RealSample) {
    const auto path = kSamples / "exiftool_Real.rm";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const realmedia::Input input = realmedia::Input::Open(path.string());
    realmedia::FileReader file(input, 4096);
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    ASSERT_TRUE(trailer.metadata);
    EXPECT_TRUE(trailer.metadata->wellFormed) << trailer.metadata->problem;
    EXPECT_EQ(trailer.metadata->begin, 0x2F4u);
    const std::vector<std::string> entries = Entries(*trailer.metadata);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Track/Category=The Real track category"),
              entries.end());
    // Stored little-endian by its writer: 73 bytes of lyrics.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Track/Lyrics/DataSize=73"), entries.end());
    ASSERT_TRUE(trailer.id3);
    EXPECT_EQ(trailer.id3->title, "This is a title");
    EXPECT_EQ(trailer.id3->year, "2003");
    EXPECT_EQ(trailer.id3->genre, 78);
}

TEST(RawAudio, HeadersOfEachVersion) {
    struct Case {
        int version;
        const char* codec;
        std::uint16_t rate, channels;
        const char* expectedCodec;
    };
    const Case cases[] = {{3, "lpcJ", 8000, 1, "lpcJ"},
                          {4, "dnet", 22050, 1, "dnet"},
                          {4, "cook", 44100, 2, "cook"},
                          {5, "sipr", 16000, 1, "sipr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        rmwriter::RawAudioFields f;
        f.version = c.version;
        f.codec = c.codec;
        f.sampleRate = c.rate;
        f.channels = c.channels;
        f.title = "Song";
        f.author = "Singer";
        f.dataBytes = 100;
        const std::string bytes = rmwriter::RawAudioFile(f);
        // Checks the recognition of the format on the same bytes that are then decoded, for
        // versions 3, 4 and 5 alike.
        ASSERT_TRUE(realmedia::StartsRawAudio(bytes));
        const realmedia::RawAudioHeader h = realmedia::DecodeRawAudio(bytes);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.codec, c.expectedCodec);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.title, "Song");
        EXPECT_EQ(h.author, "Singer");
        // The file was built with 100 bytes of audio after the header, so the data has to start
        // 100 bytes before the end, however long the header of that version is.
        EXPECT_EQ(h.dataStart, bytes.size() - 100);
        EXPECT_FALSE(h.cut);
        // Thirty bytes are too few for the header in all of these versions; the decoder returns
        // with the flag set instead of throwing.
        EXPECT_TRUE(realmedia::DecodeRawAudio(std::string_view(bytes).substr(0, 30)).cut);
    }
}

TEST(RawAudio, RealSample) {
    const auto path = kSamples / "exiftool_Real.ra";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string bytes = rmwriter::ReadFileBytes(path);
    const realmedia::RawAudioHeader h = realmedia::DecodeRawAudio(bytes);
    EXPECT_EQ(h.version, 4);
    EXPECT_EQ(h.title, "The Sewing Girls");
    EXPECT_EQ(h.codec, "dnet");
    EXPECT_EQ(h.sampleRate, 22050);
    EXPECT_EQ(h.channels, 1);
    // The flag is about the header alone: it stays false although no audio follows.
    EXPECT_FALSE(h.cut);
    EXPECT_EQ(h.dataStart, 130u); // the header ends the file: the data is cut away
    // The size comes from what the header states, not from the bytes present, so it can exceed
    // what the file holds.
    EXPECT_GT(h.dataSize, 0u);
}

} // namespace

namespace {

TEST(EveryMdpr, InFileOrderAndEachWithinItsChunk) {
    rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
    // The copy repeats the audio stream, so the file's own streams are audio, video, audio. The
    // number 5 tells the copy from its original in the results.
    b.streams.push_back(b.streams[0]);
    b.streams[2].streamNumber = 5;
    b.streams[2].typeSpecificLen = 1 << 20; // claims far more than the chunk holds
    // Tiny MDPR chunks (a head only) after the group: each is a stream with nothing but zeros.
    b.betweenPropAndRest =
        std::string("MDPR\0\0\0\x0a\0\0", 10) + std::string("MDPR\0\0\0\x0a\0\0", 10);
    rmwriter::TempDir dir;
    const auto path = b.WriteTo(dir / "streams.rm");
    const realmedia::Input input = realmedia::Input::Open(path.string());
    realmedia::FileReader file(input, 4096);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(file);
    // The two tiny chunks come first, since they are written right after PROP, and the three
    // streams follow at positions 2 to 4.
    ASSERT_EQ(streams.size(), 5u);
    EXPECT_EQ(streams[0].streamNumber, 0);
    EXPECT_EQ(streams[0].mimeType, "");
    EXPECT_EQ(streams[2].mimeType, "audio/x-pn-realaudio");
    EXPECT_EQ(streams[3].mimeType, "video/x-pn-realvideo");
    EXPECT_EQ(streams[4].streamNumber, 5);
    // The claim of 1,048,576 bytes is held to what the chunk contains, which is exactly the audio
    // block.
    EXPECT_EQ(streams[4].typeSpecificData, rmwriter::AudioBlock(4, 44100, 2, "cook"));

    // A negative length, which fails the header reading, gives an empty block here.
    b.streams[1].typeSpecificLen = -5;
    // The video stream is second in the builder but at position 3 in the file. The stream after it
    // must still be found, so a bad length inside one chunk must not shift where the next is read.
    b.WriteTo(path);
    const realmedia::Input negativeInput = realmedia::Input::Open(path.string());
    realmedia::FileReader negative(negativeInput, 4096);
    const std::vector<realmedia::MdprHeader> again = realmedia::ReadEveryMdpr(negative);
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[3].typeSpecificData, "");
    EXPECT_EQ(again[4].streamNumber, 5);
}

} // namespace
