// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Heap accounting for the memory measurements: a program that links HeapCount.cpp has its
// global operator new and delete replaced by counting ones. Single-threaded use only.
namespace bench {

std::size_t HeapLiveBytes();
// The highest HeapLiveBytes() since the last ResetHeapPeak().
std::size_t HeapPeakBytes();
void ResetHeapPeak();

} // namespace bench
