// SPDX-License-Identifier: GPL-3.0-or-later
// The integrity check against the text analysis of the same large file (what korvane-report
// prints without options: header report, packet scan, ranges, the analysis text), and the
// check's memory at two file sizes.
#include "analysis/Analysis.h"
#include "analysis/AnalysisFile.h"
#include "analysis/RangeDistribution.h"
#include "bench/HeapCount.h"
#include "bench/LargeFile.h"
#include "integrity/Check.h"
#include "realmedia/NumberText.h"
#include "realmedia/ReadHeader.h"

#include <benchmark/benchmark.h>

namespace {

std::string AnalysisText(const std::string& path) {
    analysis::AnalysisSnapshot window;
    window.path = path;
    window.windowSize = "1";
    window.ranges = "10";
    realmedia::ScanParams params;
    realmedia::ReadHeader(realmedia::Input::Open(path), 0, window.report, params);
    analysis::AnalysisRequest request;
    request.keepListLines = true;
    analysis::Analysis done = analysis::RunAnalysis(realmedia::Input::Open(path), params, request);
    window.listLines = std::move(done.listLines);
    if (done.minBitrate) {
        window.minBitrate = realmedia::DecimalText(*done.minBitrate);
        window.maxBitrate = realmedia::DecimalText(*done.maxBitrate);
        const auto percent = analysis::ComputePercent(done.Bitrates(), *done.minBitrate, 10,
                                                      params.videoAvgBitrate, ".");
        window.avgBitrate = percent->avgText;
        window.rangeText = percent->rangeText;
    }
    return analysis::AnalysisFileContent(window);
}

void BM_AnalysisText(benchmark::State& state) {
    const std::string path = bench::LargeFile().string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = AnalysisText(path).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["textKiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_AnalysisText)->Unit(benchmark::kMillisecond);

void BM_CheckFile(benchmark::State& state) {
    const std::string path = bench::LargeFile().string();
    integrity::CheckReport report;
    for (auto _ : state) {
        report = integrity::CheckFile(realmedia::Input::Open(path));
        benchmark::DoNotOptimize(report.packetsFound);
    }
    if (report.verdict != integrity::Verdict::Ok) {
        state.SkipWithError("the benchmark file is not whole");
    }
    state.SetItemsProcessed(state.iterations() * report.packetsFound);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["packets"] = static_cast<double>(report.packetsFound);
    state.counters["findings"] = static_cast<double>(report.findings.size());
}
BENCHMARK(BM_CheckFile)->Unit(benchmark::kMillisecond);

// The check's peak heap use on a file of Arg packets: the same for a quarter of the file and the
// whole, since it holds buffers and per-stream state but nothing per packet or index entry.
void BM_CheckMemory(benchmark::State& state) {
    const auto path = bench::FileOfPackets(static_cast<std::int32_t>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t base = bench::HeapLiveBytes();
        bench::ResetHeapPeak();
        const integrity::CheckReport report =
            integrity::CheckFile(realmedia::Input::Open(path.string()));
        benchmark::DoNotOptimize(report.packetsFound);
        peak = std::max(peak, bench::HeapPeakBytes() - base);
    }
    state.counters["fileMiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peakHeapKiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_CheckMemory)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
