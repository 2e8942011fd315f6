// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fuzz {

namespace {

// Removed again when the process ends normally; a crash leaves it for a look.
struct InputFile {
    InputFile()
        : path((std::filesystem::temp_directory_path() /
                ("korvane-fuzz-" + std::to_string(::getpid()) + ".rm"))
                   .string()) {}
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

} // namespace

const std::string& WriteInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile file;
    std::FILE* out = std::fopen(file.path.c_str(), "wb");
    if (out == nullptr) {
        std::perror(file.path.c_str());
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, out) != size) {
        std::perror(file.path.c_str());
        std::abort();
    }
    std::fclose(out);
    return file.path;
}

} // namespace fuzz
