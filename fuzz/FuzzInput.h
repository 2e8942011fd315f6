// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Input.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The fuzzer's bytes as the input the readers take, read where they are: "input.rm".
realmedia::Input InputOf(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
