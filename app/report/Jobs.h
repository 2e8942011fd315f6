// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/report/Writers.h"

#include <cstddef>
#include <functional>

namespace report {

// Runs work(0) to work(count - 1) on up to `jobs` threads and hands each output to emit on the
// calling thread, in index order, as soon as it and all before it are done. Only outputs that
// wait for their turn are held: a thread starts no file more than 2 x jobs ahead of the next
// one to emit. While it waits, the calling thread calls waiting(index of the file waited for,
// files emitted) now and then, for the progress display. A single file is worked on the calling
// thread, and waiting is not called.
// Once stopped() is true no file is started and none is emitted any more; the files under way
// are waited for. An exception from work is that file's failed output, never the run's end.
void RunInOrder(
    std::size_t count, int jobs, const std::function<FileOutput(std::size_t)>& work,
    const std::function<void(std::size_t, FileOutput&&)>& emit,
    const std::function<void(std::size_t, std::size_t)>& waiting,
    const std::function<bool()>& stopped = [] { return false; });

} // namespace report
