// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a run over a collection of small files, for bench/collection_bench.sh: the
// folder walked as korvane-report walks it (names sorted, links to folders not followed), and
// every regular file opened and read whole on JOBS threads. It prints the files and bytes read,
// so that the work is not optimised away.
//   korvane-collection-floor DIR JOBS
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Walk(const fs::path& folder, std::vector<std::string>& files) {
    std::vector<fs::directory_entry> entries(fs::directory_iterator(folder), {});
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_directory() && !entry.is_symlink()) {
            Walk(entry.path(), files);
        } else if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvane-collection-floor DIR JOBS\n");
        return 2;
    }
    std::vector<std::string> files;
    Walk(argv[1], files);
    const int jobs = std::max(1, std::atoi(argv[2]));
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    const auto work = [&] {
        std::vector<char> buffer(1 << 16);
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            ssize_t got = 0;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
                bytes += static_cast<std::uint64_t>(got);
            }
            ::close(fd);
        }
    };
    std::vector<std::jthread> pool;
    for (int t = 0; t < jobs; ++t) {
        pool.emplace_back(work);
    }
    pool.clear();
    std::printf("%zu files, %llu bytes\n", files.size(),
                static_cast<unsigned long long>(bytes.load()));
    return 0;
}
