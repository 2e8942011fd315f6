// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "decode/FileDecode.h"

#include <QJsonObject>

#include <string>

namespace report {

// check.decode: {streams: [{stream, substream, type, codec, decoder, frames, decoded, errors,
// concealed, skipped, first_error_ms, samples, md5}], plays: [{from_ms, to_ms}]}.
QJsonObject DecodeJson(const decode::FileDecodeResult& result);

// The text lines of the decoding, after the check's: one per stream, then the stretches that
// play.
std::string DecodeText(const decode::FileDecodeResult& result, bool terminal);

} // namespace report
