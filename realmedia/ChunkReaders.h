// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Records.h"

#include <string>
#include <vector>

namespace realmedia {

class ByteCursor;
class FileReader;

constexpr std::string_view kVideoMimeType = "VIDEO/X-PN-REALVIDEO";
// RealVideo at several rates in one stream: a video stream for the analysis all the same.
constexpr std::string_view kMultiRateVideoMimeType = "VIDEO/X-PN-MULTIRATE-REALVIDEO";
constexpr std::string_view kAudioMimeType = "AUDIO/X-PN-REALAUDIO";
constexpr std::string_view kFileInfoMimeType = "LOGICAL-FILEINFO";

// Only the letters a to z change.
std::string UpperAscii(std::string text);

// Reads the properties chunk field by field from its identifier on.
PropHeader ReadProp(ByteCursor& cursor);

// Walks the file header, the properties chunk and two more chunk identifiers (CONT and the MDPR
// group, in either order). No chunk's size is used: every field is read in turn.
HeaderChunks ReadHeaderChunks(ByteCursor& cursor);

// Every MDPR chunk of the file in file order, found by walking the chunks by their sizes up to
// the first DATA chunk (the header reading above holds three at most), 65,536 at most. Each is
// read field by field as the header reading reads it, but within its chunk: a text or the
// type-specific block is cut where the chunk ends, and a negative type-specific length gives an
// empty block. Never fails.
std::vector<MdprHeader> ReadEveryMdpr(FileReader& file);

} // namespace realmedia
