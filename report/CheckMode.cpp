// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Modes.h"

#include "analysis/StopRequest.h"
#include "integrity/Check.h"
#include "report/Decoding.h"

namespace report {

void RunCheckMode(const ListedFile& /*file*/, const realmedia::Input& input, const Options& options,
                  FileResult& result) {
    // A damaged header is a finding, not a failure.
    result.check = integrity::CheckFile(input, nullptr, &analysis::StopFlag());
    if (options.decode) {
        result.decode = TheDecoding().Check(input, *result.check);
    }
}

} // namespace report
