// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/CollectionRead.h"

#include "integrity/Check.h"
#include "realmedia/Error.h"
#include "ui/common/Records.h"

#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ui {

namespace {

// The files waiting for a reader, for each reader.
constexpr std::size_t kQueuedPerJob = 4;

} // namespace

// Reading starts at once on a thread of its own. The thread is started in the body because Run
// uses the members, which are all initialised by then. At least one reader is kept, since without
// any the queue would never drain.
CollectionRead::CollectionRead(std::string folder, int jobs, std::vector<std::string> files)
    : m_folder(std::move(folder)), m_jobs(std::max(jobs, 1)), m_named(std::move(files)) {
    m_thread = std::thread([this] { Run(); });
}

// Run joins its workers before it returns, so this one join waits for all the threads that use the
// members.
CollectionRead::~CollectionRead() {
    Stop();
    m_thread.join();
}

void CollectionRead::Stop() {
    m_stop.store(1);
    // The flag is set before the lock is taken. A thread that has just found its condition false
    // holds the mutex until it sleeps, so the notification cannot slip in between and be lost.
    std::lock_guard lock(m_queueMutex);
    m_queueChanged.notify_all();
}

// Hands over the rows finished since the last call and leaves the list empty, so each row is
// delivered once.
std::vector<CollectionRow> CollectionRead::Take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_done);
}

QString CollectionRead::NameOf(const std::string& path) const {
    std::string prefix = m_folder;
    // The slash keeps the match to whole directory names: with folder "/films", "/films/a/b.rm"
    // becomes "a/b.rm", while "/films2/b.rm" keeps its full path.
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    return DisplayName(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
}

// The producer side: starts the workers, lists files into the bounded queue, then waits for the
// workers to empty it.
void CollectionRead::Run() {
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(m_jobs)); // at least 1
    for (int k = 0; k < m_jobs; ++k) {
        workers.emplace_back([this] { Worker(); });
    }
    std::size_t taken = 0;
    const bool named = !m_named.empty();
    report::FileSource source(
        [&](std::string& argument) {
            // Supplies the named files one after another, or the folder exactly once when no files
            // were named.
            if (named ? taken == m_named.size() : taken == 1) {
                return false;
            }
            argument = named ? m_named[taken] : m_folder;
            ++taken;
            return true;
        },
        false);
    long long found = 0;
    try {
        while (!Stopped()) {
            std::optional<report::ListedFile> file = source.Next();
            if (!file) {
                break;
            }
            std::unique_lock lock(m_queueMutex);
            // Holds the walk back while the queue is full, 16 files for 4 readers, because a
            // listed file may carry an input that is already open.
            m_queueChanged.wait(lock, [this] {
                return Stopped() ||
                       m_queue.size() < kQueuedPerJob * static_cast<std::size_t>(m_jobs);
            });
            m_queue.push_back(std::move(*file));
            m_found.store(++found);
            m_queueChanged.notify_all();
        }
    } catch (const std::exception&) {
        // An unreadable folder lists nothing; what could not be read within it is in the list.
    }
    // Stored only after the walk has ended, whereas m_found grows with each file queued.
    m_total.store(found);
    {
        std::lock_guard lock(m_queueMutex);
        // Set under the mutex the workers wait with, so none can miss it and sleep on; with an
        // empty queue it tells them to leave.
        m_walked = true;
        m_queueChanged.notify_all();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Comes after the joins, so once this is true the last row is already in m_done.
    m_finished.store(true);
}

void CollectionRead::Worker() {
#if defined(__linux__)
    // The readers yield to the windows: on a busy machine the windows' thread still gets its turn
    // at once. (A thread of its own has a niceness of its own on Linux.)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
    while (true) {
        report::ListedFile file;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return Stopped() || m_walked || !m_queue.empty(); });
            // The end of the walk alone does not end a worker: files still queued are read first.
            // A stop leaves them unread.
            if (Stopped() || m_queue.empty()) {
                return;
            }
            file = std::move(m_queue.front());
            m_queue.pop_front();
            // Makes room for the walk. The walk and the workers share one condition, so waking a
            // single thread could wake another worker instead.
            m_queueChanged.notify_all();
        }
        report::FileResult result;
        // The walk could not read this entry; its error becomes a row so that the file still
        // appears in the table.
        if (file.error) {
            result.path = file.path;
            result.error = file.error;
        } else {
            // The check and the record read the input the walk opened.
            std::shared_ptr<const realmedia::Input> input = file.input;
            try {
                if (!input) {
                    input =
                        std::make_shared<const realmedia::Input>(realmedia::Input::Open(file.path));
                }
                const integrity::CheckReport check = integrity::CheckFile(*input, nullptr, &m_stop);
                result = ReadRecord(file.path, check, input);
            } catch (const realmedia::Error&) {
                // During a stop the error may only mean that the check was broken off through
                // m_stop, so no row is made of it.
                if (Stopped()) {
                    return;
                }
                result = ReadRecord(file.path, std::nullopt, input); // the record names the error
            } catch (const std::bad_alloc&) {
                // Running out of memory is put down to this one file, and the worker goes on with
                // the next.
                result = report::FileResult{};
                result.path = file.path;
                result.error = realmedia::Error(realmedia::ErrorKind::OutOfMemory,
                                                "the file does not fit in memory");
            }
        }
        if (Stopped()) {
            return;
        }
        // The row and its JSON are built before the lock is taken, so Take waits only for the
        // push. Rows arrive in the order they are finished, not in the order they were listed.
        CollectionRow row = RowOfResult(result, NameOf(file.path));
        row.record = JsonText(result);
        std::lock_guard lock(m_mutex);
        m_done.push_back(std::move(row));
    }
}

} // namespace ui
