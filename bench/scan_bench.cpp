// SPDX-License-Identifier: GPL-3.0-or-later
// The packet scan against the least work that visits the same packet heads, the Percent
// computation at the size of a long recording, and the scan's memory at two file sizes.
#include "analysis/Analysis.h"
#include "analysis/RangeDistribution.h"
#include "analysis/ScanPackets.h"
#include "bench/HeapCount.h"
#include "bench/LargeFile.h"
#include "measure/StreamMeasure.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketWalk.h"
#include "realmedia/SwapOrder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

class NullSink : public analysis::ScanSink {
public:
    void Cleared() override { windows = 0; }
    void WindowClosed(const analysis::WindowLine& window) override {
        benchmark::DoNotOptimize(window.itemData);
        ++windows;
    }
    bool PacketRead(std::int32_t packetsRead, std::int32_t) override {
        packets = packetsRead;
        return true;
    }

    std::int32_t packets = 0;
    std::int32_t windows = 0;
};

void BM_ScanPackets(benchmark::State& state) {
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    NullSink sink;
    for (auto _ : state) {
        analysis::ScanPackets(realmedia::Input::Open(path.string()), 1, params, sink);
    }
    state.SetItemsProcessed(state.iterations() * sink.packets);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["packets"] = sink.packets;
    state.counters["windows"] = sink.windows;
}
BENCHMARK(BM_ScanPackets)->Unit(benchmark::kMillisecond);

// The same scan run as an analysis, which collects the windows and hands every report on to the
// sink: it should cost what the scan costs.
void BM_RunAnalysis(benchmark::State& state) {
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    NullSink sink;
    analysis::AnalysisRequest request;
    request.observer = &sink;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            analysis::RunAnalysis(realmedia::Input::Open(path.string()), params, request));
    }
    state.SetItemsProcessed(state.iterations() * sink.packets);
    state.counters["windows"] = sink.windows;
}
BENCHMARK(BM_RunAnalysis)->Unit(benchmark::kMillisecond);

// The analysis as korvane-report's text and CSV run it: an observer of the windows alone, so that
// the loop makes no call per packet. Against BM_RunAnalysis, whose observer follows every packet
// through the analysis's own sink, that is what the calls cost.
void BM_RunAnalysisWindowsOnly(benchmark::State& state) {
    class WindowsSink : public NullSink {
        bool FollowsPackets() const override { return false; }
    };
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    WindowsSink sink;
    analysis::AnalysisRequest request;
    request.observer = &sink;
    std::int32_t packets = 0;
    for (auto _ : state) {
        const analysis::Analysis done =
            analysis::RunAnalysis(realmedia::Input::Open(path.string()), params, request);
        packets = done.packetsRead;
        benchmark::DoNotOptimize(done);
    }
    state.SetItemsProcessed(state.iterations() * packets);
    state.counters["windows"] = sink.windows;
}
BENCHMARK(BM_RunAnalysisWindowsOnly)->Unit(benchmark::kMillisecond);

// The analysis with every stream measured in the same walk, as korvane-report --format json runs
// it.
class MeasuringSink : public NullSink {
public:
    explicit MeasuringSink(measure::StreamMeasurer& measurer) : m_measurer(measurer) {}
    void PacketSeen(const realmedia::PacketHead& head) override { m_measurer.Add(head); }

private:
    measure::StreamMeasurer& m_measurer;
};

void BM_ScanAndMeasure(benchmark::State& state) {
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    std::int32_t packets = 0;
    for (auto _ : state) {
        measure::StreamMeasurer measurer(1000);
        MeasuringSink sink(measurer);
        analysis::AnalysisRequest request;
        request.observer = &sink;
        benchmark::DoNotOptimize(
            analysis::RunAnalysis(realmedia::Input::Open(path.string()), params, request));
        benchmark::DoNotOptimize(measurer.Streams());
        packets = sink.packets;
    }
    state.SetItemsProcessed(state.iterations() * packets);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ScanAndMeasure)->Unit(benchmark::kMillisecond);

// Only what any scan has to do: every head read through the same forward buffer, its size
// followed to the next.
void BM_PacketFloor(benchmark::State& state) {
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    std::int32_t packets = 0;
    for (auto _ : state) {
        // The scan's buffer size, so that the floor pays for the same reads.
        const realmedia::Input input = realmedia::Input::Open(path.string());
        realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
        std::int64_t readPos = params.firstPacketPos;
        std::int32_t videoPackets = 0;
        for (packets = 0; packets < params.packetCount; ++packets) {
            const std::uint8_t* head = file.View(static_cast<std::uint64_t>(readPos - 1), 10);
            if (head == nullptr) {
                break;
            }
            const std::int32_t size = realmedia::SwapOrder(realmedia::AsRead(head, 4), false);
            if (size <= 0) {
                break;
            }
            videoPackets +=
                realmedia::SwapOrder(realmedia::AsRead(head + 4, 2), true) == params.videoStream;
            readPos += size;
        }
        benchmark::DoNotOptimize(videoPackets);
    }
    state.SetItemsProcessed(state.iterations() * packets);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["packets"] = packets;
}
BENCHMARK(BM_PacketFloor)->Unit(benchmark::kMillisecond);

// 100,000 windows (28 hours of 1-second windows) spread over 1,000 ranges.
void BM_Percent(benchmark::State& state) {
    std::mt19937 random(11);
    std::vector<std::int32_t> bitrates(100'000);
    for (auto& b : bitrates) {
        b = 150'000 + static_cast<std::int32_t>(random() % 700'000);
    }
    const std::int32_t min = *std::min_element(bitrates.begin(), bitrates.end());
    for (auto _ : state) {
        auto result = analysis::ComputePercent(bitrates, min, 1000, 500'000, ".");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bitrates.size()));
}
BENCHMARK(BM_Percent)->Unit(benchmark::kMillisecond);

// The scan's peak heap use on a file of Arg packets: the same for a quarter of the file and the
// whole, since the scan holds one buffer and no per-packet or per-window state of its own.
void BM_ScanMemory(benchmark::State& state) {
    const auto path = bench::FileOfPackets(static_cast<std::int32_t>(state.range(0)));
    const auto params = bench::ParamsOf(path);
    NullSink sink;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t base = bench::HeapLiveBytes();
        bench::ResetHeapPeak();
        analysis::ScanPackets(realmedia::Input::Open(path.string()), 1, params, sink);
        peak = std::max(peak, bench::HeapPeakBytes() - base);
    }
    state.counters["packets"] = sink.packets;
    state.counters["windows"] = sink.windows;
    state.counters["fileMiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peakHeapKiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_ScanMemory)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same with every stream measured: the measurement's state is per stream number, so the
// peak stays the same for a quarter of the file and the whole.
void BM_ScanAndMeasureMemory(benchmark::State& state) {
    const auto path = bench::FileOfPackets(static_cast<std::int32_t>(state.range(0)));
    const auto params = bench::ParamsOf(path);
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t base = bench::HeapLiveBytes();
        bench::ResetHeapPeak();
        measure::StreamMeasurer measurer(1000);
        MeasuringSink sink(measurer);
        analysis::ScanPackets(realmedia::Input::Open(path.string()), 1, params, sink);
        benchmark::DoNotOptimize(measurer.Streams());
        peak = std::max(peak, bench::HeapPeakBytes() - base);
    }
    state.counters["fileMiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peakHeapKiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_ScanAndMeasureMemory)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
