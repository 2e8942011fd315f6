// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The readers take a path, not bytes, so every input is written to one file of this process
// and that file is rewritten for the next input.
const std::string& WriteInput(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
