// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/collection/CollectionModel.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {

// Reads every RealMedia file below a folder on a few threads, as korvane-report --jobs does:
// the folder walk first, then each file's record and check. The rows wait here until the
// windows' thread takes them; Stop ends the walk of each file at its next packet and starts no
// other.
class CollectionRead {
public:
    CollectionRead(std::string folder, int jobs);
    ~CollectionRead(); // stops and waits for the threads
    CollectionRead(const CollectionRead&) = delete;
    CollectionRead& operator=(const CollectionRead&) = delete;

    void Stop() { m_stop.store(1); }
    bool Stopped() const { return m_stop.load() != 0; }
    // The files found, once the walk is done; -1 before.
    long long Total() const { return m_total.load(); }
    bool Finished() const { return m_finished.load(); }
    // The rows read since the last call.
    std::vector<CollectionRow> Take();

private:
    void Run();
    void Worker();

    std::string m_folder;
    int m_jobs;
    std::atomic<int> m_stop{0};
    std::atomic<long long> m_total{-1};
    std::atomic<bool> m_finished{false};
    std::atomic<std::size_t> m_next{0};
    std::vector<std::pair<std::string, QString>> m_files; // set before the workers start
    std::mutex m_mutex;
    std::vector<CollectionRow> m_done;
    std::thread m_thread;
};

} // namespace ui
