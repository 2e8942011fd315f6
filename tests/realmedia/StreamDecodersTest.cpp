// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/StreamDecoders.h"
#include "realmedia/Error.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;
using realmedia::ErrorKind;
using rmwriter::FileInfoProperty;

// Tests the stream decoders from the bottom up: first the two helpers that read a number or a text
// out of a block, then the functions that turn video, audio and file-info blocks into report
// lines. Most tests walk a table of named cases, each with a block and its expected result, and
// start from a report that already has text to show that lines are appended. Short blocks must
// give smaller or zero values, while numbers beyond the 16-bit signed range must raise an Overflow
// error. DescribeVideo then appends nothing, but DescribeFileInfo keeps the lines it had finished.
struct NumberCase {
    const char* name;
    std::string block;
    // Positions count from 1, so start 3 with count 2 reads the third and fourth bytes.
    std::int16_t start;
    std::int16_t count;
    std::int32_t expected;
};

TEST(NumberAt, BigEndianRunsCutAtTheEndOfTheBlock) {
    // Each byte multiplies the value so far by 256: 1 5 gives 256 + 5 = 261. Four bytes of 255
    // fill the signed 32-bit result and read as -1, while two of them stay positive at 65535.
    // Missing bytes are not replaced by zeros: 7 8 with four asked for gives 0x0708, not
    // 0x07080000.
    const NumberCase cases[] = {
        {"5 0", "\x05\x00"s, 1, 2, 1280},
        {"1 5: low bytes count in full", "\x01\x05", 1, 2, 261},
        {"four 255s", "\xFF\xFF\xFF\xFF", 1, 4, -1},
        {"0 0 172 68", "\x00\x00\xAC\x44"s, 1, 4, 44100},
        {"two bytes of 255", "\xFF\xFF", 1, 2, 65535},
        {"one byte", "ab\xC8", 3, 1, 200},
        {"from the middle", "xx\x12\x34yy", 3, 2, 0x1234},
        {"start beyond the end", "\x01\x02", 3, 2, 0},
        {"empty block", "", 1, 4, 0},
        {"cut short: the bytes present", "\x01\x02", 1, 4, 0x0102},
        {"cut short from the middle", "\x00\x07\x08"s, 2, 4, 0x0708},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(realmedia::NumberAt(c.block, c.start, c.count), c.expected);
    }
}

struct TextCase {
    const char* name;
    std::string block;
    std::int16_t start;
    std::int16_t count;
    std::string expected;
};

TEST(TextAt, PrintableBytesAndTheByteTwo) {
    // A byte 2 becomes " : " and swallows the two bytes after it, whatever they are: in a 2 2 2 z
    // the last two 2s disappear and the result is "a : z". Bytes from 32 to 130 are kept, and the
    // other values are dropped without a blank in their place. The count covers bytes read, not
    // characters produced, so 13 bytes give "Title : Movie".
    const TextCase cases[] = {
        {"Title 2 x x Movie", "Title\x02\x00\xFFMovie"s, 1, 13, "Title : Movie"},
        {"the two bytes after a 2 are not examined", "a\x02\x02\x02z", 1, 5, "a : z"},
        {"a 2 at the end", "ab\x02", 1, 3, "ab : "},
        {"127 and 128 to 130 are kept", "\x7F\x80\x81\x82", 1, 4, "\x7F\x80\x81\x82"},
        {"131 to 255, 0, 1 and 3 to 31 are dropped", "A\x83\xFF\x00\x01\x03\x1F\r\nB"s, 1, 10,
         "AB"},
        {"blank kept", " x ", 1, 3, " x "},
        {"part of the block", "abcdef", 2, 3, "bcd"},
        {"run past the end", "abc", 2, 10, "bc"},
        {"start beyond the end", "abc", 4, 2, ""},
        {"count 0", "abc", 1, 0, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(realmedia::TextAt(c.block, c.start, c.count), c.expected);
    }
}

struct FrameRateCase {
    std::int32_t whole;
    // The fraction is in 256ths: 12 and 128 mean 12.5.
    std::int32_t fraction256;
    const char* separator;
    const char* text;
};

TEST(DescribeVideo, FrameRateRoundedToOneDecimalHalfToEven) {
    // Quarters are exact in binary, so they are true ties and go to the even digit: 12.25 becomes
    // 12.2 and 12.75 becomes 12.8. A zero decimal is left off, as 29 + 247/256 = 29.965 rounds to
    // 30.0 and prints as 30. The last row rounds up to 32768 without an overflow, because the
    // limit applies to the stored whole part, 32767.
    const FrameRateCase cases[] = {
        {25, 0, ".", "25"},         {12, 128, ".", "12.5"}, {23, 249, ".", "24"},
        {12, 64, ".", "12.2"},      {12, 192, ".", "12.8"}, {29, 248, ".", "30"},
        {29, 247, ".", "30"},       {14, 250, ".", "15"},   {0, 0, ".", "0"},
        {12, 128, ",", "12,5"},     {23, 249, ",", "24"},   {0, 26, ",", "0,1"},
        {32767, 255, ".", "32768"},
    };
    for (const FrameRateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.whole) + "+" + std::to_string(c.fraction256) + "/256");
        std::string report = "before\r\n";
        realmedia::DescribeVideo(rmwriter::VideoBlock(1280, 720, c.whole, c.fraction256), report,
                                 c.separator);
        EXPECT_EQ(report,
                  "before\r\nVideo resolution : 1280x720\r\nFrame rate : "s + c.text + " fps\r\n");
    }
}

TEST(DescribeVideo, ShortBlockReadsZeros) {
    std::string report;
    // Fourteen bytes end right after the width, so the height and both parts of the frame rate lie
    // beyond the block and read as 0.
    realmedia::DescribeVideo(rmwriter::VideoBlock(1280, 720, 25, 0).substr(0, 14), report, ".");
    EXPECT_EQ(report, "Video resolution : 1280x0\r\nFrame rate : 0 fps\r\n");
}

TEST(DescribeVideo, AboveInt16IsOverflowAndAppendsNothing) {
    // One field at a time is above 32767, so the width, height and frame rate checks are tested
    // separately.
    const std::string blocks[] = {
        rmwriter::VideoBlock(32768, 720, 25, 0),
        rmwriter::VideoBlock(1280, 65535, 25, 0),
        rmwriter::VideoBlock(1280, 720, 40000, 0),
    };
    for (const std::string& block : blocks) {
        std::string report = "kept\r\n";
        try {
            realmedia::DescribeVideo(block, report, ".");
            // Reached only if no error was thrown. The try block is used in place of EXPECT_THROW
            // because the kind of error is checked as well.
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Overflow);
        }
        EXPECT_EQ(report, "kept\r\n");
    }
}

struct AudioCase {
    const char* name;
    std::string block;
    std::string expected;
};

TEST(DescribeAudio, CodecChannelsFrequencyAndShortBlocks) {
    const std::string full = rmwriter::AudioBlock(4, 44100, 2, "cook");
    // The codec is taken from the last four bytes present in its place, so a cut moves it back
    // into the letters before it: at 68 bytes these are "nrco", at 64 just "ge". The frequency
    // 44100 is 172 * 256 + 68, and with the 68 cut away 172 remains. The version 4 layout has the
    // codec elsewhere, so a cut at 64 gives "DN" there. Upper-casing leaves the byte 0xE9 alone.
    const AudioCase cases[] = {
        {"full block", full, "Codec name : COOK - 4\r\nChannels : 2\r\nFrequency : 44100 Hz\r\n"},
        {"only a to z are upper-cased", rmwriter::AudioBlock(255, 8000, 6, "a1\xE9z"),
         "Codec name : A1\xE9Z - 255\r\nChannels : 6\r\nFrequency : 8000 Hz\r\n"},
        {"ends at 68: the last four present", full.substr(0, 68),
         "Codec name : NRCO - 4\r\nChannels : 2\r\nFrequency : 44100 Hz\r\n"},
        {"ends at 64: fewer than four", full.substr(0, 64),
         "Codec name : GE - 4\r\nChannels : 2\r\nFrequency : 44100 Hz\r\n"},
        {"ends at 62: no codec", full.substr(0, 62),
         "Codec name :  - 4\r\nChannels : 2\r\nFrequency : 44100 Hz\r\n"},
        {"ends at 51: half a frequency", full.substr(0, 51),
         "Codec name :  - 4\r\nChannels : 0\r\nFrequency : 172 Hz\r\n"},
        {"empty block", "", "Codec name :  - 0\r\nChannels : 0\r\nFrequency : 0 Hz\r\n"},
        {"version 4 layout", rmwriter::AudioBlockV4(5, 44100, 1, "dnet"),
         "Codec name : DNET - 5\r\nChannels : 1\r\nFrequency : 44100 Hz\r\n"},
        {"version 4 cut inside the codec",
         rmwriter::AudioBlockV4(5, 11025, 2, "dnet").substr(0, 64),
         "Codec name : DN - 5\r\nChannels : 2\r\nFrequency : 11025 Hz\r\n"},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = "before\r\n";
        realmedia::DescribeAudio(c.block, report);
        EXPECT_EQ(report, "before\r\n" + c.expected);
    }
}

struct FileInfoCase {
    const char* name;
    std::string block;
    std::string expected;
};

TEST(DescribeFileInfo, OneLinePerProperty) {
    // Type 0 values are integers and type 2 values are texts. An integer uses at most its last
    // four bytes, so 9 9 0 0 1 44 is 256 + 44 = 300, and unlike NumberAt it is shown unsigned. A
    // text value follows the TextAt rules, with a byte 2 shown as " : ". Tables that reach past
    // the end of the block leave no properties to print, which is not an error.
    const FileInfoCase cases[] = {
        {"text", rmwriter::FileInfoBlock({{"Title", 2, "Movie"}}), "Title : Movie\r\n"},
        {"integer 300 shows whole",
         rmwriter::FileInfoBlock({{"Bitrate", 0, rmwriter::Int32Bytes(300)}}), "Bitrate : 300\r\n"},
        {"integer bytes 0 0 1 44", rmwriter::FileInfoBlock({{"N", 0, "\x00\x00\x01\x2C"s}}),
         "N : 300\r\n"},
        {"integer of two bytes", rmwriter::FileInfoBlock({{"N", 0, "\x01\x2C"}}), "N : 300\r\n"},
        {"integer of one byte", rmwriter::FileInfoBlock({{"N", 0, "\x2C"}}), "N : 44\r\n"},
        {"integer of no bytes", rmwriter::FileInfoBlock({{"N", 0, ""}}), "N : 0\r\n"},
        {"integer of six bytes: the last four",
         rmwriter::FileInfoBlock({{"N", 0, "\x09\x09\x00\x00\x01\x2C"s}}), "N : 300\r\n"},
        {"integer is unsigned", rmwriter::FileInfoBlock({{"N", 0, "\xFF\xFF\xFF\xFF"}}),
         "N : 4294967295\r\n"},
        {"a byte 2 in a text value", rmwriter::FileInfoBlock({{"Keywords", 2, "ab\x02xycd"}}),
         "Keywords : ab : cd\r\n"},
        {"control bytes dropped from a value", rmwriter::FileInfoBlock({{"K", 2, "a\r\nb\0"s}}),
         "K : ab\r\n"},
        {"empty name", rmwriter::FileInfoBlock({{"", 2, "v"}}), " : v\r\n"},
        {"count 0", rmwriter::FileInfoBlock({}), ""},
        {"in order, integers and texts mixed",
         rmwriter::FileInfoBlock({{"Content Rating", 0, rmwriter::Int32Bytes(0)},
                                  {"Generated By", 2, "Producer 1.0"},
                                  {"Size", 0, rmwriter::Int32Bytes(70000)}}),
         "Content Rating : 0\r\nGenerated By : Producer 1.0\r\nSize : 70000\r\n"},
        {"rule table past the end of the block", "\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF"s, ""},
        {"physical streams and rules before the properties",
         rmwriter::FileInfoBlock({{"Title", 2, "Movie"}}, {{0, 716}, {1, 2000}}, {0, 1, 1}),
         "Title : Movie\r\n"},
        {"stream table past the end of the block", "\0\0\0\0\0\0\0\x09\0\0\0\x01"s, ""},
        {"block cut before the count", "\0\0\0"s, ""},
    };
    for (const FileInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = "before\r\n";
        realmedia::DescribeFileInfo(c.block, report);
        EXPECT_EQ(report, "before\r\n" + c.expected);
    }
}

// One property by hand, for lengths the builder cannot write.
std::string Property(std::int32_t nameLength, const std::string& name, std::int32_t type,
                     std::int32_t valueLength, const std::string& value) {
    // The lengths are written as given and need not match the texts, so a large property can be
    // declared in a few bytes. The fixed fields take 4 + 1 + 2 + 4 + 2 = 13 bytes. The size field
    // stays 0, so the next property has to be found from the name and value lengths.
    return rmwriter::ByteWriter()
        .BE32(0)
        .U8(0)
        .BE16(nameLength)
        .Raw(name)
        .BE32(type)
        .BE16(valueLength)
        .Raw(value)
        .Bytes();
}

// Twelve bytes with no streams and no rules, which puts the first property at position 13. The
// count fills the low half of the last four bytes; a count above 65535 would spill into the number
// of rules.
std::string Head(std::int64_t count) {
    return rmwriter::ByteWriter().BE32(0).BE32(0).BE32(count).Bytes();
}

struct OverflowCase {
    const char* name;
    std::string block;
    std::string kept; // the lines already appended when the error came
};

TEST(DescribeFileInfo, OverflowsStopWithEarlierLinesKept) {
    const std::string first = Property(1, "A", 2, 1, "1");
    // The property A takes 13 + 1 + 1 = 15 bytes, so the second one starts at position 28. In the
    // last two rows the length itself fits in 16 bits, but added to the position it passes 32767:
    // 28 + 32750 is already 32778.
    const OverflowCase cases[] = {
        {"count 32768", Head(32768), ""},
        {"name length above 32767", Head(2) + first + Property(0x8000, "x", 2, 0, ""), "A : 1\r\n"},
        {"text value length above 32767", Head(2) + first + Property(1, "B", 2, 0x8000, ""),
         "A : 1\r\n"},
        {"name reaching past 32767", Head(2) + first + Property(32750, "B", 2, 0, ""), "A : 1\r\n"},
        {"integer value reaching past 32767", Head(2) + first + Property(1, "B", 0, 32760, ""),
         "A : 1\r\n"},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report = "before\r\n";
        try {
            realmedia::DescribeFileInfo(c.block, report);
            ADD_FAILURE() << "no error";
        } catch (const realmedia::Error& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Overflow);
        }
        // Tests the start of the report alone, so the line for A must be there, but text after it
        // is not ruled out.
        EXPECT_EQ(report.rfind("before\r\n" + c.kept, 0), 0u) << report;
    }
}

TEST(DescribeFileInfo, EveryPropertyMustEndBy32766) {
    // p = 13, n = 1: the next property starts at 13 + 13 + 1 + v.
    for (const std::int32_t v : {32740, 32741}) {
        SCOPED_TRACE(v);
        // The value declares thousands of bytes but holds one, so when the length is accepted the
        // text stops at the end of the block and the line reads "A : x".
        const std::string block = Head(1) + Property(1, "A", 2, v, "x");
        std::string report;
        if (13 + 13 + 1 + v <= 32767) {
            realmedia::DescribeFileInfo(block, report);
            EXPECT_EQ(report, "A : x\r\n");
        } else {
            EXPECT_THROW(realmedia::DescribeFileInfo(block, report), realmedia::Error);
        }
    }
}

} // namespace
