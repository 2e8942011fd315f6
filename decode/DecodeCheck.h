// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/FileDecode.h"
#include "integrity/Check.h"
#include "realmedia/Input.h"

#include <atomic>
#include <optional>

namespace decode {

// The check of a file's content: every frame of every stream decoded (DecodeFile), each frame
// that fails a decode-error or concealed finding, each stream without a decoder a no-decoder
// one, added to check with its verdict raised to match. None for a file that is not RealMedia
// (it does not begin with ".RMF"): it has no streams to decode.
std::optional<FileDecodeResult> CheckDecoding(const realmedia::Input& input,
                                              integrity::CheckReport& check,
                                              const std::atomic<int>* stop = nullptr);

// "stream 0", "stream 0.1" for a multi-rate stream's second substream, with the codec:
// "stream 0 (rv40)".
std::string StreamName(const StreamSummary& stream);

} // namespace decode
