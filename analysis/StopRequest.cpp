// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/StopRequest.h"

namespace analysis {

namespace {

std::atomic<int> g_reason{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler sets it");

} // namespace

void RequestStop(int reason) noexcept {
    int none = 0;
    // The exchange succeeds only while the value is still 0, so a second signal cannot replace the
    // first reason; passing 0 changes nothing.
    g_reason.compare_exchange_strong(none, reason);
}

int StopRequested() noexcept {
    return g_reason.load();
}

const std::atomic<int>& StopFlag() noexcept {
    return g_reason;
}

} // namespace analysis
