// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Findings.h"
#include "realmedia/FileReader.h"

// The parts of a file beside the chunks: a raw RealAudio file, which has a header and its
// audio data and no chunks, and the metadata section at the end of a RealMedia file.
namespace integrity {

// A raw RealAudio file: raw-audio (info) when its header and the audio data it announces are
// whole, raw-audio-header (error) when the file ends inside the header or the header is of a
// version the check does not know, raw-audio-data (error) when the file ends before the audio
// data the header announces.
void CheckRawAudio(realmedia::FileReader& file, Findings& findings);

// The metadata section before the end of the file (and its ID3v1 tag): nothing when there is
// none or it is well-formed, metadata (warning) when it is broken.
void CheckMetadata(realmedia::FileReader& file, Findings& findings);

} // namespace integrity
