// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/Records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace rmwriter {

// Gives the header tests a way to read a file's chunks and to compare texts with readable
// failures. ReadChunks opens the file, puts a reader and a cursor on it and returns the records by
// value, as those three objects end with the call. SameText finds the first differing byte and
// shows its line from both texts through Visible.
inline realmedia::HeaderChunks ReadChunks(const std::filesystem::path& path) {
    const realmedia::Input input = realmedia::Input::Open(path.string());
    realmedia::FileReader file(input, 4096);
    realmedia::ByteCursor cursor(file);
    return realmedia::ReadHeaderChunks(cursor);
}

// Control bytes spelled out, so that a CR, a zero byte or a trailing blank shows in a message.
inline std::string Visible(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Plain char may be signed; without the cast, a byte such as E9 would be negative and
        // index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 32 || byte >= 127) {
            // Two digits, high half first: a zero byte shows as \x00 and E9 as \xE9.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if (c == ' ' && (i + 1 == text.size() || text[i + 1] == '\r')) {
            // Only a blank at the end of the text or right before a CR is marked, since blanks
            // between words can be seen anyway.
            out += "<blank>";
        } else {
            out += c;
        }
    }
    return out;
}

// Byte-for-byte comparison that names the first line that differs.
inline ::testing::AssertionResult SameText(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    std::size_t lineStart = 0;
    int line = 1;
    std::size_t i = 0;
    // Also stops at the end of the shorter text, so when one text is the beginning of the other, i
    // is the shorter length.
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        if (expected[i] == '\n') {
            lineStart = i + 1;
            ++line;
        }
        ++i;
    }
    // The texts agree up to lineStart, so it lies within both and substr cannot throw. The line
    // feed is kept, so that a missing one shows.
    const auto lineOf = [lineStart](const std::string& text) {
        const std::size_t end = text.find('\n', lineStart);
        return text.substr(lineStart,
                           end == std::string::npos ? std::string::npos : end - lineStart + 1);
    };
    return ::testing::AssertionFailure()
           << "texts differ at byte " << i << ", line " << line << "\n  expected: \""
           << Visible(lineOf(expected)) << "\"\n  actual:   \"" << Visible(lineOf(actual))
           << "\"\n  (expected " << expected.size() << " bytes, got " << actual.size() << ")";
}

} // namespace rmwriter
