// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"
#include "repair/CopyPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Repairs a RealMedia file into a new copy: the check's walk picks the whole packets, the copy
// holds them byte for byte in one DATA chunk, with the header chunks as they are but for the
// fields the copy must change (CopyPlan.h) and a rebuilt index. The original is only ever read.
namespace repair {

enum class Outcome { Repaired, NothingToRepair, CannotRepair };

struct RepairReport {
    Outcome outcome = Outcome::NothingToRepair;
    std::string reason;                          // CannotRepair: why
    integrity::CheckReport before;               // the original's check
    std::optional<integrity::CheckReport> after; // the copy's check, when one was written
    std::string written;                         // DIR/NAME, when written
    CopyFigures figures;                         // when written
    std::vector<std::string> left; // codes of the original a copy does not mend (or did not)
};

// Whether a copy mends findings of this code (the table of codes says: the cut, the damaged
// ranges, the counts and sizes and the index; a duration is set only for a copy that drops
// packets, never for itself).
bool Mends(integrity::Code code);

// Checks the input and, when it has findings a copy mends, writes the copy to
// dir/name (see CopyTarget) and checks it. A file that cannot be read, or a copy that cannot
// be written or would replace a file, is the file error (realmedia::Error); nothing is then
// left in dir.
RepairReport RepairFile(const realmedia::Input& input, const std::string& dir,
                        const std::string& name);

} // namespace repair
