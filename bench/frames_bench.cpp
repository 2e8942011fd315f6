// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement walk of a file with and without the frames, the GOPs and the buffer model
// riding on it, as korvane-report --format json takes them. The file, 40 seconds of the
// benchmark's broadcast, is read from memory and fits a core's own cache, so that neither the
// kernel's copy nor the memory's speed, which both pay alike, hides the difference: their own
// cost per packet.
#include "bench/LargeFile.h"
#include "frames/FrameWalk.h"
#include "measure/FileMeasure.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"

#include <benchmark/benchmark.h>

namespace {

realmedia::Input FortySecondsInput() {
    return realmedia::Input::Viewing(bench::FortySeconds(), "forty seconds");
}

void BM_MeasureFile(benchmark::State& state) {
    const realmedia::Input input = FortySecondsInput();
    std::int64_t packets = 0;
    for (auto _ : state) {
        const measure::FileFigures figures = measure::MeasureFile(input, 1000, {});
        packets = figures.end.packets;
        benchmark::DoNotOptimize(figures.streams.data());
    }
    state.SetItemsProcessed(state.iterations() * packets);
}
BENCHMARK(BM_MeasureFile)->Unit(benchmark::kMicrosecond);

void BM_MeasureFileWithFramesAndBuffer(benchmark::State& state) {
    const realmedia::Input input = FortySecondsInput();
    realmedia::FileReader reader(input, 1 << 16);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(reader);
    std::int64_t packets = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        frames::FrameWalk walk(streams, 56000, 4000);
        const measure::FileFigures figures = measure::MeasureFile(input, 1000, {}, nullptr, &walk);
        const std::vector<frames::StreamFrames> done = walk.Finish();
        benchmark::DoNotOptimize(walk.Buffer().Figures());
        packets = figures.end.packets;
        frames = done.empty() ? 0 : done.front().count;
    }
    state.SetItemsProcessed(state.iterations() * packets);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_MeasureFileWithFramesAndBuffer)->Unit(benchmark::kMicrosecond);

} // namespace
