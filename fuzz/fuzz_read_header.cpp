// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as a RealMedia file with the report built: an error is a fine outcome, a
// crash, a hang or a sanitizer finding is not.
#include "fuzz/FuzzInput.h"
#include "realmedia/Error.h"
#include "realmedia/ReadHeader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const realmedia::Input input = fuzz::InputOf(data, size);
    std::string report;
    realmedia::ScanParams params;
    try {
        realmedia::ReadHeader(input, 0, report, params);
    } catch (const realmedia::Error&) {
        return 0;
    }
    // A successful read always hands back a report, starting with the caption line.
    if (report.empty()) {
        __builtin_trap();
    }
    return 0;
}
