// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Findings.h"
#include "integrity/StreamTally.h"
#include "realmedia/FileReader.h"
#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <vector>

// The check's first part: the signature, the header chunks walked by their sizes up to the DATA
// chunk, and the DATA chunk's head. Also holds the layout against the field-by-field header
// reading of the text report and the windows (finding header-layout).
namespace integrity {

enum class Signature { Rmf, RawAudio, Other };

// What the file begins with: ".RMF", a raw RealAudio header (".ra" and 0xFD), or something
// else, for which it adds not-realmedia.
Signature CheckSignature(realmedia::FileReader& file, Findings& findings);

struct HeaderFacts {
    std::optional<realmedia::PropHeader> prop; // the first PROP chunk
    bool cut = false;                          // the file ends in the header (header-truncated)
    std::optional<std::uint64_t> dataFoundAt;  // where the walk met a DATA chunk
};

// Walks the header chunks from offset 0; declares the MDPR chunks' streams in tally.
HeaderFacts WalkHeader(realmedia::FileReader& file, StreamTally& tally, Findings& findings);

struct DataFacts {
    std::uint64_t at = 0;  // the DATA chunk
    std::uint64_t end = 0; // where its size says it ends; the file size when that is unsound
    bool sizeSound = true;
    std::uint32_t packetCount = 0;
    // The further DATA chunks its next-chunk offset chains to, in order (the check walks each).
    std::vector<DataFacts> further;
};

// The DATA chunk the check walks first, with the chunks chained to it, or none (then the
// findings say why). declared is set to the packet count announced, by the DATA chunks of the
// chain together or else by the properties chunk.
std::optional<DataFacts> FindData(realmedia::FileReader& file, const HeaderFacts& header,
                                  const StreamTally& tally, Findings& findings,
                                  std::int64_t& declared);

} // namespace integrity
