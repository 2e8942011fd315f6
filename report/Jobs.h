// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/FileList.h"
#include "report/Writers.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace report {

// Takes the files from next() (nothing at the end), works on each with work(index, file) on up
// to `jobs` threads and hands each output to emit on the calling thread, in order, as soon as it
// and all before it are done. next() is called one call at a time, only when a thread has room
// for a file: a thread starts no file more than 2 x jobs ahead of the next one to emit, so only
// those files and the outputs that wait for their turn are held, however many files next()
// gives. While it waits, the calling thread calls waiting(index of the file waited for, that
// file, files emitted) now and then, for the progress display. When next() gives a single file
// it is worked on the calling thread, and waiting is not called.
// Once stopped() is true no file is taken or started and none is emitted any more; the files
// under way are waited for, and every output made but not emitted goes to dropped (which undoes
// what it stands for: a copy written). An exception from work is that file's failed output, never
// the run's end.
void RunInOrder(
    const std::function<std::optional<ListedFile>()>& next, int jobs,
    const std::function<FileOutput(std::size_t, const ListedFile&)>& work,
    const std::function<void(std::size_t, const ListedFile&, FileOutput&&)>& emit,
    const std::function<void(std::size_t, const ListedFile&, std::size_t)>& waiting,
    const std::function<bool()>& stopped = [] { return false; },
    const std::function<void(FileOutput&&)>& dropped = [](FileOutput&&) {});

// The same over the files 0 to count - 1, known by their index alone.
void RunInOrder(
    std::size_t count, int jobs, const std::function<FileOutput(std::size_t)>& work,
    const std::function<void(std::size_t, FileOutput&&)>& emit,
    const std::function<void(std::size_t, std::size_t)>& waiting,
    const std::function<bool()>& stopped = [] { return false; });

} // namespace report
