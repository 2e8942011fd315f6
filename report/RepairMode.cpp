// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Modes.h"

#include "repair/Repair.h"
#include "report/Decoding.h"
#include "report/StaleTemporaries.h"

namespace report {

// Repairs one file into the repair folder and leaves the report, the original's check and, with
// --decode, the decoding in result. The repair comes first, since its outcome decides whether the
// copy or the original is decoded.
void RunRepairMode(const ListedFile& file, const realmedia::Input& input, const Options& options,
                   FileResult& result) {
    const std::string& dir = options.repairDir;
    NoteStaleTemporaries((dir.empty() || dir.back() == '/' ? dir : dir + "/") +
                             FolderOf(file.copyName),
                         true, result.notices);
    result.repair = repair::RepairFile(input, options.repairDir, file.copyName);
    result.check = result.repair->before;
    if (options.decode) {
        // The copy is what is kept: it is decoded when there is one, else the file itself.
        if (result.repair->after && !result.repair->written.empty()) {
            const realmedia::Input copy = realmedia::Input::Open(result.repair->written);
            result.decode = TheDecoding().Check(copy, *result.repair->after);
            result.decodedCopy = result.decode.has_value();
        } else {
            result.decode = TheDecoding().Check(input, *result.check);
            // Copied back so that the report agrees with result.check after the decoding;
            // RepairText and RepairLeftDamage read the verdict from before.
            result.repair->before = *result.check;
        }
    }
}

} // namespace report
