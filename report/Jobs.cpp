// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Jobs.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace report {

namespace {

// work(index, file), with an exception turned into that file's failed output.
FileOutput RunOne(const std::function<FileOutput(std::size_t, const ListedFile&)>& work,
                  std::size_t index, const ListedFile& file) {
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
    const auto threads = static_cast<std::size_t>(std::max(jobs, 1));
    const std::size_t ahead = 2 * threads;

    // The source has a lock of its own: a call of next() can take a while (a folder read, the
    // opening of a file, a name list that waits for its writer), and it must hold up only the
    // threads that want a file, never those that hand in an output or the emitting thread.
    std::mutex sourceMutex;
    std::size_t taken = 0;  // files taken from next(), the first two included
    bool sourceEnd = false; // next() gave nothing more: it is not called again
    // Under sourceMutex: the file `taken` with its index, or nothing at the end or once stopped.
    const auto take = [&]() -> std::optional<std::pair<std::size_t, ListedFile>> {
        if (sourceEnd || stopped()) {
            return std::nullopt;
        }
        std::optional<ListedFile> file;
        if (taken == 0) {
            file = std::move(first);
        } else if (taken == 1) {
            file = std::move(second);
        } else {
            file = next();
        }
        if (!file) {
            sourceEnd = true;
            return std::nullopt;
        }
        const std::size_t index = taken++;
        file->order = index;
        return std::pair{index, std::move(*file)};
    };

    // What the workers and the emitting thread share. Each waits on a condition of its own, and
    // is woken only when that condition may have come true for it.
    std::mutex mutex;
    std::condition_variable room;  // a worker may take one more file, or the run ends
    std::condition_variable ready; // the file to emit next is done, or the files have ended
    std::map<std::size_t, std::shared_ptr<const ListedFile>> started; // not emitted yet
    std::map<std::size_t, FileOutput> done;
    std::size_t claimed = 0; // room taken by the workers: files taken, or about to be
    std::size_t emitted = 0; // files handed to emit
    bool ended = false;      // the source has ended (or the run stopped): no worker takes more
    std::size_t count = 0;   // once ended: the number of files taken

    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            // Stopping is seen within the tick of the emitting thread's wait.
            room.wait(lock, [&] { return ended || claimed < emitted + ahead || stopped(); });
            if (ended || stopped()) {
                return;
            }
            ++claimed; // so that no more than `ahead` files are taken and not emitted
            lock.unlock();
            std::optional<std::pair<std::size_t, ListedFile>> file;
            std::size_t takenSoFar = 0;
            {
                const std::lock_guard sourceLock(sourceMutex);
                file = take();
                takenSoFar = taken;
            }
            lock.lock();
            if (!file) {
                ended = true;
                count = takenSoFar;
                room.notify_all(); // every waiting worker ends
                ready.notify_one();
                return;
            }
            const std::size_t index = file->first;
            const auto held = std::make_shared<const ListedFile>(std::move(file->second));
            started.emplace(index, held);
            lock.unlock();
            FileOutput output = RunOne(work, index, *held);
            lock.lock();
            done.emplace(index, std::move(output));
            if (index == emitted) {
                ready.notify_one(); // the emitting thread waits for this one
            }
        }
    };
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    for (std::size_t index = 0; !stopped(); ++index) {
        FileOutput output;
        std::shared_ptr<const ListedFile> file;
        {
            std::unique_lock lock(mutex);
            const auto isReady = [&] {
                return done.count(index) != 0 || (ended && index >= count) || stopped();
            };
            while (!ready.wait_for(lock, std::chrono::milliseconds(100), isReady)) {
                const auto waited = started.find(index);
                if (waited != started.end()) {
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
            const auto held = started.find(index);
            file = std::move(held->second);
            started.erase(held);
        }
        emit(index, *file, std::move(output));
        {
            const std::lock_guard lock(mutex);
            ++emitted;
        }
        room.notify_one(); // room for one more file
    }
    {
        // Under the lock, so that no worker that is about to wait for room misses the stop.
        const std::lock_guard lock(mutex);
        ended = true;
        room.notify_all();
    }
    pool.clear(); // the files under way end
    for (auto& [index, output] : done) {
        dropped(std::move(output));
    }
}

void RunInOrder(std::size_t count, int jobs, const std::function<FileOutput(std::size_t)>& work,
                const std::function<void(std::size_t, FileOutput&&)>& emit,
                const std::function<void(std::size_t, std::size_t)>& waiting,
                const std::function<bool()>& stopped) {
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
