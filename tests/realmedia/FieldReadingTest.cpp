// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/ByteCursor.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/SwapOrder.h"
#include "rmwriter/RmWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using realmedia::ByteCursor;
using realmedia::ErrorKind;
using realmedia::FileReader;

// Writes short byte strings to temporary files and checks what ByteCursor makes of them: the
// value, the position it leaves and whether it ran past the end. Bytes take the same path in the
// tests that use a cursor: a file, an Input opened on it, a FileReader with a chosen buffer size,
// then the cursor. The table tests make a new cursor for each row, while the walk test keeps one
// cursor going so that reads follow on from each other. SwapOrder is checked directly, without a
// file.
enum class Field { Number32, Number16, Identifier, Length8 };

// Widens each result to 64 bits, so that one expected column can hold both a negative Number32 and
// a Length8 of 255.
std::int64_t ReadField(ByteCursor& cursor, Field field) {
    switch (field) {
    case Field::Number32:
        return cursor.Number32();
    case Field::Number16:
        return cursor.Number16();
    case Field::Identifier:
        return cursor.Identifier();
    case Field::Length8:
        return cursor.Length8();
    }
    // Reached only when field holds none of the four enumerators; running off the end of a
    // non-void function would be undefined behaviour.
    return 0;
}

struct FieldCase {
    const char* name;
    std::string bytes; // the whole file
    Field field;
    std::int64_t expected;
    // Counts the width of the field, not the bytes present: a 32-bit read of a two-byte file still
    // ends at 4.
    std::uint64_t positionAfter;
};

// Numbers are read high byte first, identifiers low byte first: CONT is 43 4F 4E 54 and becomes
// 0x544E4F43. That decides where missing bytes show as zeros: 12 34 gives 0x12340000, but CO gives
// 0x4F43.
TEST(FieldReading, NumbersAndIdentifiersFromTheFile) {
    // Rows with a zero byte pass the length to std::string, because a conversion from a plain
    // literal stops at the first zero and would leave 00 05 empty.
    const FieldCase cases[] = {
        {"00 00 00 12", std::string("\x00\x00\x00\x12", 4), Field::Number32, 18, 4},
        {"00 00 FA 00 keeps its sign", std::string("\x00\x00\xFA\x00", 4), Field::Number32, 64000,
         4},
        {"12 34 56 78", "\x12\x34\x56\x78", Field::Number32, 305419896, 4},
        {"7F FF FF FF", "\x7F\xFF\xFF\xFF", Field::Number32, 2147483647, 4},
        {"80 00 00 00 is negative", std::string("\x80\x00\x00\x00", 4), Field::Number32, INT32_MIN,
         4},
        {"FF FF FF FE", "\xFF\xFF\xFF\xFE", Field::Number32, -2, 4},
        {"16-bit 00 05", std::string("\x00\x05", 2), Field::Number16, 5, 2},
        {"16-bit 00 80", std::string("\x00\x80", 2), Field::Number16, 128, 2},
        {"16-bit 01 FF", "\x01\xFF", Field::Number16, 511, 2},
        {"16-bit 7F FF", "\x7F\xFF", Field::Number16, 32767, 2},
        {"16-bit 80 00 is negative", std::string("\x80\x00", 2), Field::Number16, -32768, 2},
        {"16-bit FF FF", "\xFF\xFF", Field::Number16, -1, 2},
        {"identifier CONT as read", "CONT", Field::Identifier, 0x544E4F43, 4},
        {"identifier MDPR as read", "MDPR", Field::Identifier, 0x5250444D, 4},
        {"8-bit length FF", "\xFF", Field::Length8, 255, 1},
        // Bytes the file does not have read as zero, and the position still moves on.
        {"32-bit cut after two bytes", "\x12\x34", Field::Number32, 0x12340000, 4},
        {"16-bit cut after one byte", "\x01", Field::Number16, 256, 2},
        {"32-bit in an empty file", "", Field::Number32, 0, 4},
        {"identifier cut short", "CO", Field::Identifier, 0x4F43, 4},
    };
    rmwriter::TempDir dir;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "field.bin";
        // The rows share one file name, so each write has to replace the previous bytes whole;
        // leftovers would spoil the short and empty rows.
        rmwriter::WriteFileBytes(path, c.bytes);
        const realmedia::Input input = realmedia::Input::Open(path.string());
        FileReader file(input, 4096);
        ByteCursor cursor(file);
        EXPECT_EQ(ReadField(cursor, c.field), c.expected);
        EXPECT_EQ(cursor.Position(), c.positionAfter);
        // Reading exactly up to the end does not count as past it: 4 of 4 bytes gives false, 4 of
        // 2 gives true.
        EXPECT_EQ(cursor.PastEnd(), c.positionAfter > c.bytes.size());
    }
}

TEST(FieldReading, SwapOrderUsesOnlyTheLowHalfOfASixteenBitField) {
    // The bytes 00 05 as read, with junk in the high half from the widening.
    EXPECT_EQ(realmedia::SwapOrder(static_cast<std::int32_t>(0xABCD0500u), true), 5);
    // The low half 8000 swaps to 0080, which is 128. The ones above it are what sign extension
    // leaves and must not reach the result.
    EXPECT_EQ(realmedia::SwapOrder(static_cast<std::int32_t>(0xFFFF8000u), true), 128);
    // With false, the four bytes are reversed as a whole: 12 00 00 00 becomes 00 00 00 12.
    EXPECT_EQ(realmedia::SwapOrder(0x12000000, false), 0x12);
}

TEST(FieldReading, ConsecutiveReadsWalkThroughTheFileAcrossBufferRefills) {
    rmwriter::ByteWriter w;
    for (int i = 0; i < 40; ++i) {
        // A record takes 4 + 2 + 1 = 7 bytes, which does not divide 16: the third record's 32-bit
        // number covers bytes 14 to 17 and so crosses the first 16-byte boundary.
        w.BE32(1000 + i).BE16(i).U8(static_cast<std::uint8_t>(i));
    }
    rmwriter::TempDir dir;
    const auto path = dir / "walk.bin";
    rmwriter::WriteFileBytes(path, w.Bytes());
    // The smallest buffer splits fields across refills.
    for (const std::size_t bufferSize : {std::size_t{16}, std::size_t{4096}}) {
        SCOPED_TRACE(bufferSize);
        const realmedia::Input input = realmedia::Input::Open(path.string());
        FileReader file(input, bufferSize);
        ByteCursor cursor(file);
        for (int i = 0; i < 40; ++i) {
            // ASSERT ends the test at the first mismatch, since the reads after it would probably
            // be out of step too.
            ASSERT_EQ(cursor.Number32(), 1000 + i);
            ASSERT_EQ(cursor.Number16(), i);
            ASSERT_EQ(cursor.Length8(), i);
        }
        // The 280 bytes are used up exactly here; only the next read goes beyond them, yielding
        // zero and setting the flag.
        EXPECT_FALSE(cursor.PastEnd());
        EXPECT_EQ(cursor.Number32(), 0);
        EXPECT_TRUE(cursor.PastEnd());
    }
}

struct TextCase {
    const char* name;
    std::string bytes;
    std::int64_t length;
    // Upper limit on the bytes returned, with UINT64_MAX for no limit. It does not shorten the
    // move: the last row keeps 10 of 100 bytes and still ends at position 100.
    std::uint64_t keep;
    std::string expected;
};

TEST(FieldReading, TextsAreTheBytesAsReadCutAtTheEndOfTheFile) {
    const TextCase cases[] = {
        {"plain", "Hello, more", 5, UINT64_MAX, "Hello"},
        {"length 0 reads nothing", "Hello", 0, UINT64_MAX, ""},
        {"zero byte, CR and LF kept", std::string("a\0b\r\nc", 6), 6, UINT64_MAX,
         std::string("a\0b\r\nc", 6)},
        {"high bytes kept", "\xFF\x80\xE9", 3, UINT64_MAX, "\xFF\x80\xE9"},
        {"cut short by the end of the file", "Demo", 10, UINT64_MAX, "Demo"},
        {"nothing left", "", 300, UINT64_MAX, ""},
        {"255 bytes", std::string(255, 'x'), 255, UINT64_MAX, std::string(255, 'x')},
        {"only the kept part is held", std::string(100, 'y'), 100, 10, std::string(10, 'y')},
    };
    rmwriter::TempDir dir;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "text.bin";
        rmwriter::WriteFileBytes(path, c.bytes);
        const realmedia::Input input = realmedia::Input::Open(path.string());
        // A 16-byte buffer makes the texts of 100 and 255 bytes longer than one filling.
        FileReader file(input, 16);
        ByteCursor cursor(file);
        EXPECT_EQ(cursor.Text(c.length, "the text", c.keep), c.expected);
        // The position moves past the whole length, whatever was there to read.
        EXPECT_EQ(cursor.Position(), static_cast<std::uint64_t>(c.length));
    }
}

TEST(FieldReading, NegativeTextLengthIsInvalidArgumentBeforeAnythingIsRead) {
    rmwriter::TempDir dir;
    const auto path = dir / "text.bin";
    rmwriter::WriteFileBytes(path, "Hello");
    const realmedia::Input input = realmedia::Input::Open(path.string());
    FileReader file(input, 4096);
    // Starting at 2 lets the last check tell an untouched position from one reset to zero.
    ByteCursor cursor(file, 2);
    try {
        cursor.Text(-1, "the title");
        FAIL() << "no error";
    } catch (const realmedia::Error& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::InvalidArgument);
        // The message has to carry the description passed to Text, so that it tells which text had
        // the bad length.
        EXPECT_NE(std::string(error.what()).find("the title"), std::string::npos) << error.what();
    }
    EXPECT_EQ(cursor.Position(), 2u);
}

} // namespace
