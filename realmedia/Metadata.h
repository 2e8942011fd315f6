// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a RealMedia file may carry after its index: a metadata section (an RMMD chunk holding
// "RJMD", a version and one root property, closed by an "RMJE" footer that gives the section's
// size) and a 128-byte ID3v1 tag at the very end.
namespace realmedia {

class FileReader;

// What a section's entries may hold, whatever the section: a section names itself in
// properties of a few bytes; a longer list or longer keys are not metadata anyone reads.
inline constexpr std::size_t kMaxMetadataEntries = 1000;
inline constexpr std::size_t kMaxMetadataBytes = 1 << 20;

struct MetadataEntry {
    enum class Kind { Text, Integer, Flag };
    std::string key; // the names from the root down, joined with "/"
    Kind kind = Kind::Text;
    std::string text; // trailing blanks and NULs removed
    std::uint32_t number = 0;
    bool flag = false;
};

struct MetadataSection {
    std::uint64_t begin = 0; // the RMMD chunk, or "RJMD" when no chunk head precedes it
    std::uint64_t end = 0;   // just after the footer
    std::uint32_t version = 0;
    std::vector<MetadataEntry> entries; // text, integer and flag values; binary ones are left out
    // Entries past the first kMaxMetadataEntries, or past kMaxMetadataBytes of keys and values
    // held, are only counted here.
    std::uint64_t entriesNotHeld = 0;
    bool wellFormed = true;
    std::string problem; // what is wrong when it is not
};

struct Id3v1Tag {
    std::string title, artist, album, year, comment; // trailing blanks and NULs removed
    std::uint8_t genre = 0;
    std::optional<std::uint8_t> track; // ID3v1.1: a zero byte, then the track, ends the comment
};

// The bytes of the section from "RJMD" on, up to the footer; base is their file offset, for
// the messages.
MetadataSection DecodeMetadata(std::string_view rjmd, std::uint64_t base = 0);
// The last 128 bytes of a file; nullopt unless they start with "TAG".
std::optional<Id3v1Tag> DecodeId3v1(std::string_view tag);

struct FileTrailer {
    std::optional<MetadataSection> metadata;
    std::optional<Id3v1Tag> id3;
    std::uint64_t id3Offset = 0;
};

// Finds the footer from the end of the file (before an ID3v1 tag, if there is one) and reads
// the section it closes. A footer whose section is not where it says is a section that is not
// well-formed, with begin and end around what the footer claims that the file has.
FileTrailer ReadTrailer(FileReader& file);

} // namespace realmedia
