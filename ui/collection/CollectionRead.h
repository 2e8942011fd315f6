// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/FileList.h"
#include "ui/collection/CollectionModel.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {

// Reads every RealMedia file below a folder on a few threads, as korvane-report --jobs does: the
// folder walk hands each file it finds, opened once to look at its first bytes, to the readers,
// which read that input for the file's record and check. The rows wait here until the windows'
// thread takes them; Stop ends the walk of each file at its next packet and starts no other.
class CollectionRead {
public:
    // Reads the files below folder, or with files given, those files alone (named below folder).
    CollectionRead(std::string folder, int jobs, std::vector<std::string> files = {});
    ~CollectionRead(); // stops and waits for the threads
    CollectionRead(const CollectionRead&) = delete;
    CollectionRead& operator=(const CollectionRead&) = delete;

    void Stop();
    bool Stopped() const { return m_stop.load() != 0; }
    // The files found, once the walk is done; -1 before.
    long long Total() const { return m_total.load(); }
    // The files found so far.
    long long Found() const { return m_found.load(); }
    bool Finished() const { return m_finished.load(); }
    // The rows read since the last call.
    std::vector<CollectionRow> Take();

private:
    void Run();
    void Worker();
    QString NameOf(const std::string& path) const;

    std::string m_folder;
    int m_jobs;
    std::vector<std::string> m_named;
    std::atomic<int> m_stop{0};
    std::atomic<long long> m_total{-1};
    std::atomic<long long> m_found{0};
    std::atomic<bool> m_finished{false};
    // The files found and not yet taken by a reader: few, so that few files are open at once.
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<report::ListedFile> m_queue;
    bool m_walked = false;
    std::mutex m_mutex;
    std::vector<CollectionRow> m_done;
    std::thread m_thread;
};

} // namespace ui
