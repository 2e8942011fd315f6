// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

// A request, for the whole process, to stop the work under way: set from a signal handler of the
// command-line tool (SIGINT, SIGTERM) or when its reader has gone. A file being written then is
// not put in place; its temporary file is removed.
namespace analysis {

// Async-signal-safe. The first reason (a signal number, say) is kept; 0 is ignored.
void RequestStop(int reason) noexcept;

// 0 while nothing asked to stop, else the reason given first.
int StopRequested() noexcept;

// The request itself, for a part of the core that cannot depend on this library (the check): a
// relaxed load of it costs no more than a plain read.
const std::atomic<int>& StopFlag() noexcept;

} // namespace analysis
