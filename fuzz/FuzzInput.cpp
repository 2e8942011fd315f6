// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/FuzzInput.h"

namespace fuzz {

// Views the fuzzer's bytes in place, so they must outlive the Input.
realmedia::Input InputOf(const std::uint8_t* data, std::size_t size) {
    return realmedia::Input::Viewing({data, size}, "input.rm");
}

} // namespace fuzz
