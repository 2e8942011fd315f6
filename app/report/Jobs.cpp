// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report/Jobs.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace report {

namespace {

// work(index, file), with an exception turned into that file's failed output.
FileOutput RunOne(const std::function<FileOutput(std::size_t, const ListedFile&)>& work,
                  std::size_t index, const ListedFile& file) {
    // An exception that left a std::jthread's function would end the whole process, so both
    // handlers turn it into output. The single-file path uses this too, so a file fails the same
    // way with or without threads.
    try {
        return work(index, file);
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

// The calling thread alone runs emit, waiting and dropped, while the pool runs work. next is first
// called here and later by the workers under the mutex, so its calls never overlap, but a slow one
// holds up everybody. stopped is called from several threads, at times without the lock, and must
// bear that.
void RunInOrder(const std::function<std::optional<ListedFile>()>& next, int jobs,
                const std::function<FileOutput(std::size_t, const ListedFile&)>& work,
                const std::function<void(std::size_t, const ListedFile&, FileOutput&&)>& emit,
                const std::function<void(std::size_t, const ListedFile&, std::size_t)>& waiting,
                const std::function<bool()>& stopped,
                const std::function<void(FileOutput&&)>& dropped) {
    if (stopped()) {
        return;
    }
    std::optional<ListedFile> first = next();
    if (!first) {
        return;
    }
    // Fetching a second file before any thread exists is how a run of one file is told from a
    // longer one. A stop leaves it empty too, hence the new test in the branch below.
    std::optional<ListedFile> second = stopped() ? std::nullopt : next();
    if (!second) {
        // One file: its work runs here, without a thread to hand it over (a few milliseconds of
        // a large file's time); a run of one file shows no progress line.
        if (stopped()) {
            return;
        }
        FileOutput output = RunOne(work, 0, *first);
        if (!stopped()) {
            emit(0, *first, std::move(output));
        } else {
            dropped(std::move(output));
        }
        return;
    }
    // With 4 jobs, ahead is 8: files 0 to 7 may start before anything is emitted, and file 8 waits
    // until emitted is 1. Zero or negative jobs count as one thread.
    const auto threads = static_cast<std::size_t>(std::max(jobs, 1));
    const std::size_t ahead = 2 * threads;
    // Guards the two maps and the three counters or flags below. One condition variable serves
    // workers and emitter alike, so wake-ups use notify_all: notify_one could wake a thread that
    // has nothing to do.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, std::shared_ptr<const ListedFile>> started; // not emitted yet
    std::map<std::size_t, FileOutput> done;
    std::size_t taken = 0;   // files taken from next(), the first two included
    bool ended = false;      // next() gave nothing more
    std::size_t emitted = 0; // files handed to emit

    // Under the lock: the file `taken`, or nothing at the end.
    const auto take = [&]() -> std::optional<ListedFile> {
        if (taken == 0) {
            return std::move(first);
        }
        if (taken == 1) {
            return std::move(second);
        }
        return next();
    };
    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            // Stopping is seen within the tick of the emitting thread's wait.
            changed.wait(lock, [&] { return ended || taken < emitted + ahead || stopped(); });
            // The wait ends for room, for the end or for a stop, so the last two are sorted out
            // before a file is taken. Thus next() is not called again once it has given nothing.
            if (ended || stopped()) {
                return;
            }
            std::optional<ListedFile> file = take();
            if (!file) {
                ended = true;
                changed.notify_all();
                return;
            }
            // Numbered under the same lock as take(), so that the indices follow the order in
            // which next() gave the files.
            const std::size_t index = taken++;
            // Shared, because the worker, waiting() and emit() each use the file with the lock
            // released; const, because they may read it at the same time.
            const auto held = std::make_shared<const ListedFile>(std::move(*file));
            started.emplace(index, held);
            lock.unlock();
            FileOutput output = RunOne(work, index, *held);
            lock.lock();
            done.emplace(index, std::move(output));
            changed.notify_all();
        }
    };
    // Declared after the state the workers capture by reference, so the threads are joined before
    // that state is destroyed.
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    for (std::size_t index = 0; !stopped(); ++index) {
        FileOutput output;
        std::shared_ptr<const ListedFile> file;
        {
            std::unique_lock lock(mutex);
            const auto ready = [&] {
                return done.count(index) != 0 || (ended && index >= taken) || stopped();
            };
            // The tick serves two ends: it calls waiting() for a slow file, and it notices a stop
            // that nobody announced through the condition variable.
            while (!changed.wait_for(lock, std::chrono::milliseconds(100), ready)) {
                const auto waited = started.find(index);
                if (waited != started.end()) {
                    // The lock is released for the display so that workers can go on. emitted may
                    // be read without it, since only this thread changes it.
                    const std::shared_ptr<const ListedFile> shown = waited->second;
                    lock.unlock();
                    waiting(index, *shown, emitted);
                    lock.lock();
                }
            }
            const auto found = done.find(index);
            if (stopped() || found == done.end()) {
                break; // stopped, or every file emitted
            }
            output = std::move(found->second);
            done.erase(found);
            // Found without a test: a worker enters a file in started before it enters its output
            // in done, and only this thread erases.
            const auto held = started.find(index);
            file = std::move(held->second);
            started.erase(held);
        }
        emit(index, *file, std::move(output));
        {
            std::lock_guard lock(mutex);
            // Counted after emit returns, so slow output also holds back the start of new files.
            ++emitted;
        }
        changed.notify_all();
    }
    changed.notify_all(); // the workers that wait for room see the stop
    pool.clear();         // the files under way end
    // The pool is joined, so no lock is needed. What is left finished before or during the stop;
    // after a full run the map is empty.
    for (auto& [index, output] : done) {
        dropped(std::move(output));
    }
}

void RunInOrder(std::size_t count, int jobs, const std::function<FileOutput(std::size_t)>& work,
                const std::function<void(std::size_t, FileOutput&&)>& emit,
                const std::function<void(std::size_t, std::size_t)>& waiting,
                const std::function<bool()>& stopped) {
    // Only the index matters to these callers, so next() hands out empty files: with count 3,
    // three of them and then nothing. The counter needs no lock because calls of next() never
    // overlap.
    std::size_t given = 0;
    RunInOrder(
        [&]() -> std::optional<ListedFile> {
            if (given == count) {
                return std::nullopt;
            }
            ++given;
            return ListedFile{};
        },
        jobs, [&](std::size_t index, const ListedFile&) { return work(index); },
        [&](std::size_t index, const ListedFile&, FileOutput&& output) {
            emit(index, std::move(output));
        },
        [&](std::size_t index, const ListedFile&, std::size_t emitted) { waiting(index, emitted); },
        stopped);
}

} // namespace report
