// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, repaired into a folder of their own: either no copy, or a copy whose check finds
// nothing a copy mends; nothing else in the folder, and no error, since the input can be read
// and the folder can be written.
#include "fuzz/FuzzInput.h"
#include "realmedia/Error.h"
#include "repair/Repair.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct OutputFolder {
    OutputFolder()
        : path(fs::temp_directory_path() / ("korvane-fuzz-repair-" + std::to_string(::getpid()))) {
        fs::create_directories(path);
    }
    ~OutputFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

std::size_t Entries(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(folder)) {
        ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OutputFolder out;
    const realmedia::Input input = fuzz::InputOf(data, size);
    const fs::path copy = out.path / "copy.rm";
    repair::RepairReport report;
    try {
        report = repair::RepairFile(input, out.path.string(), "copy.rm");
    } catch (const realmedia::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        __builtin_trap();
    }
    const bool written = report.outcome == repair::Outcome::Repaired;
    if (written != fs::exists(copy) || Entries(out.path) != (written ? 1u : 0u)) {
        __builtin_trap();
    }
    if (report.outcome == repair::Outcome::CannotRepair &&
        report.reason.rfind("the copy still shows", 0) == 0) {
        std::fprintf(stderr, "%s\n", report.reason.c_str());
        __builtin_trap(); // the copy would have kept a fault it should mend
    }
    if (written) {
        for (const integrity::Finding& finding : report.after->findings) {
            if (finding.severity != integrity::Severity::Info && repair::Mends(finding.code)) {
                __builtin_trap();
            }
        }
        fs::remove(copy);
    }
    return 0;
}
