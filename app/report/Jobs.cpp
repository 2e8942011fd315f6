// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Jobs.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace report {

namespace {

// work(index), with an exception turned into that file's failed output.
FileOutput RunOne(const std::function<FileOutput(std::size_t)>& work, std::size_t index) {
    try {
        return work(index);
    } catch (const std::exception& error) {
        FileOutput output;
        output.err = std::string("korvane-report: ") + error.what() + "\n";
        output.failed = true;
        return output;
    } catch (...) {
        FileOutput output;
        output.err = "korvane-report: an unknown error ended the work on a file\n";
        output.failed = true;
        return output;
    }
}

} // namespace

void RunInOrder(std::size_t count, int jobs, const std::function<FileOutput(std::size_t)>& work,
                const std::function<void(std::size_t, FileOutput&&)>& emit,
                const std::function<void(std::size_t, std::size_t)>& waiting,
                const std::function<bool()>& stopped) {
    if (count == 1) {
        // One file: its work runs here, without a thread to hand it over (a few milliseconds of
        // a large file's time); a run of one file shows no progress line.
        if (stopped()) {
            return;
        }
        FileOutput output = RunOne(work, 0);
        if (!stopped()) {
            emit(0, std::move(output));
        }
        return;
    }
    const auto threads = static_cast<std::size_t>(std::max(jobs, 1));
    const std::size_t ahead = 2 * threads;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, FileOutput> done;
    std::size_t next = 0;    // the next file to start
    std::size_t emitted = 0; // files handed to emit

    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            // Stopping is seen within the tick of the emitting thread's wait.
            changed.wait(lock,
                         [&] { return next >= count || next < emitted + ahead || stopped(); });
            if (next >= count || stopped()) {
                return;
            }
            const std::size_t index = next++;
            lock.unlock();
            FileOutput output = RunOne(work, index);
            lock.lock();
            done.emplace(index, std::move(output));
            changed.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < std::min(threads, count); ++t) {
        pool.emplace_back(worker);
    }
    for (std::size_t index = 0; index < count && !stopped(); ++index) {
        FileOutput output;
        {
            std::unique_lock lock(mutex);
            while (!changed.wait_for(lock, std::chrono::milliseconds(100),
                                     [&] { return done.count(index) != 0 || stopped(); })) {
                lock.unlock();
                waiting(index, emitted);
                lock.lock();
            }
            if (stopped()) {
                break;
            }
            auto found = done.find(index);
            output = std::move(found->second);
            done.erase(found);
        }
        emit(index, std::move(output));
        {
            std::lock_guard lock(mutex);
            ++emitted;
        }
        changed.notify_all();
    }
    changed.notify_all(); // the workers that wait for room see the stop
}

} // namespace report
