// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The type-specific block of a media-properties chunk, turned into header-report lines.
// Positions are 1-based; numbers in the block are big-endian.
namespace realmedia {

// The big-endian value of count bytes from start, cut at the end of the block: an empty run is
// 0, a run cut short is the value of the bytes present. Four bytes are two's complement.
std::int32_t NumberAt(std::string_view block, std::int16_t start, std::int16_t count);

// The bytes from start as printable text: 32 to 130 are kept, a 2 becomes " : " and hides the
// two bytes after it, anything else is dropped.
std::string TextAt(std::string_view block, std::int16_t start, std::int16_t count);

// The values behind the lines, for readers that want them typed. Each raises the errors its
// Describe function raises, in the same order.
struct VideoInfo {
    std::int16_t width = 0;
    std::int16_t height = 0;
    double frameRate = 0; // whole + fraction / 256, rounded to one decimal, halves to even
};
struct AudioInfo {
    std::string codec; // the last four letters of the codec field, upper case
    std::int32_t flavour = 0;
    std::int32_t channels = 0;
    std::int32_t frequency = 0; // Hz
};
struct FileInfoProperty {
    std::string name;
    std::variant<std::uint32_t, std::string> value; // an integer property, or a text one
};

VideoInfo DecodeVideo(std::string_view block);
AudioInfo DecodeAudio(std::string_view block);
// Appends each property to properties as it is decoded, so that on an error the ones before
// the failing one are kept.
void DecodeFileInfo(std::string_view block, std::vector<FileInfoProperty>& properties);

// Each appends its lines, CR LF ended, to report. A video or audio block that starts with
// "MLTI" (multi-rate) gets the lines of each of its substream blocks, one after the other. On an
// error nothing of DescribeVideo's or DescribeAudio's is appended; DescribeFileInfo keeps the
// lines of the properties before the failing one. The file information block starts with the
// stream table of a logical stream; its properties follow the table.
void DescribeVideo(std::string_view block, std::string& report, std::string_view decimalSeparator);
void DescribeAudio(std::string_view block, std::string& report);
void DescribeFileInfo(std::string_view block, std::string& report);

} // namespace realmedia
