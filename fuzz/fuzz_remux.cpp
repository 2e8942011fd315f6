// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, carried into Matroska in memory: either the file error (a header that cannot be
// read, nothing to carry), or a copy whose size stays within a small multiple of the input's, a
// block count that the figures agree with, and every frame either written or listed as left out.
// A crash, a hang, unbounded memory or a sanitizer finding is a fault.
#include "fuzz/FuzzInput.h"
#include "realmedia/Error.h"
#include "remux/Remux.h"

#include <ebml/MemIOCallback.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const realmedia::Input input = fuzz::InputOf(data, size);
    libebml::MemIOCallback out;
    remux::RemuxFigures figures;
    try {
        figures = remux::RemuxTo(input, out, {});
    } catch (const realmedia::Error&) {
        return 0; // nothing to carry, or no header to read it by
    }
    // A block costs at most its frame's bytes, a slice table of 9 bytes a part, and a few bytes
    // of block and cue around it; a part costs at least 2 bytes of the input.
    if (figures.bytes != out.GetDataBufferSize() || figures.frames <= 0 ||
        figures.bytes > 16 * static_cast<std::uint64_t>(size) + 65536 ||
        figures.listed.size() > remux::kListedDrops ||
        figures.dropped < static_cast<std::int64_t>(figures.listed.size()) || figures.tracks == 0) {
        std::fprintf(stderr, "copy of %zu bytes: %llu bytes, %lld frames, %lld dropped\n", size,
                     static_cast<unsigned long long>(figures.bytes),
                     static_cast<long long>(figures.frames),
                     static_cast<long long>(figures.dropped));
        __builtin_trap();
    }
    return 0;
}
