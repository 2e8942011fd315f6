// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/StopRequest.h"
#include "decode/DecodeCheck.h"
#include "report/Decoding.h"

namespace report {

namespace {

// Puts the decode functions behind the Decoding interface: one method returns a check's result,
// the other fills the caller's outcomes, and both pass on the address of the analysis stop flag.
// It holds no state, so one constant instance serves every caller.
class Libav final : public Decoding {
public:
    std::optional<decode::FileDecodeResult> Check(const realmedia::Input& input,
                                                  integrity::CheckReport& check) const override {
        return decode::CheckDecoding(input, check, &analysis::StopFlag());
    }

    void Frames(const realmedia::Input& input, decode::FrameOutcomes& outcomes) const override {
        decode::DecodeOptions options;
        options.pictureMd5 = true;
        options.audioMd5 = false;
        decode::DecodeFile(input, options, &outcomes, &analysis::StopFlag());
    }
};

} // namespace

const Decoding& LibavDecoding() {
    // Built on the first call, and once only even when several threads make that call together.
    static const Libav decoding;
    return decoding;
}

} // namespace report
