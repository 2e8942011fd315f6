// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Decoding.h"

#include "realmedia/Error.h"

#include <atomic>

namespace report {

namespace {

// Keeps the process-wide pointer to the installed decoding, which is not owned here, so the object
// must outlive its use.
std::atomic<const Decoding*> g_decoding{nullptr};

} // namespace

void UseDecoding(const Decoding* decoding) {
    g_decoding = decoding;
}

const Decoding& TheDecoding() {
    const Decoding* decoding = g_decoding.load();
    // Nothing installed becomes an exception, so callers get a usable reference.
    if (decoding == nullptr) {
        throw realmedia::Error(realmedia::ErrorKind::FileError,
                               "this program does not decode: korvane-report-plot does");
    }
    return *decoding;
}

} // namespace report
