// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Version.h"

#include <string_view>

namespace realmedia {

// The main window's caption; the header report repeats it as its first line.
inline constexpr std::string_view kProgramCaption =
    "Korvane v" KORVANE_VERSION " (https://korvane.example.org)";

} // namespace realmedia
