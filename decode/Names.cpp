// SPDX-License-Identifier: GPL-3.0-or-later
// The names of what a decoding found, without libavcodec: the report's writers use them.
#include "decode/DecodeCheck.h"
#include "decode/StreamDecoder.h"

namespace decode {

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return "ok";
    case Outcome::Error:
        return "error";
    case Outcome::Concealed:
        return "concealed";
    case Outcome::Skipped:
        return "skipped";
    }
    return "ok";
}

std::string StreamName(const StreamSummary& stream) {
    std::string name = "stream " + std::to_string(stream.stream);
    if (stream.substream) {
        name += "." + std::to_string(*stream.substream);
    }
    return name + " (" + stream.codec + ")";
}

} // namespace decode
