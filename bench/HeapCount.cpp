// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/HeapCount.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <new>

// In a file of its own, so that no caller sees new and delete inlined into malloc and free.
namespace {
std::size_t g_liveBytes = 0;
std::size_t g_peakBytes = 0;
} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    g_liveBytes += malloc_usable_size(p);
    g_peakBytes = std::max(g_peakBytes, g_liveBytes);
    return p;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        g_liveBytes -= malloc_usable_size(p);
        std::free(p);
    }
}

void operator delete[](void* p) noexcept {
    operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace bench {

std::size_t HeapLiveBytes() {
    return g_liveBytes;
}

std::size_t HeapPeakBytes() {
    return g_peakBytes;
}

void ResetHeapPeak() {
    g_peakBytes = g_liveBytes;
}

} // namespace bench
