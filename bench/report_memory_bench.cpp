// SPDX-License-Identifier: GPL-3.0-or-later
// One file's whole analysis as korvane-report makes it, in text and in the default JSON (which
// measures every stream and has the frames, the GOPs and the buffer), on 40 seconds of the
// benchmark's broadcast read from memory. The file fits a core's own cache, so that neither the
// kernel's copy nor the memory's speed, which both formats pay alike, hides what JSON costs
// above text; scaled to the packets of the two-hour file it is the time JSON adds to text there.
#include "bench/LargeFile.h"
#include "realmedia/Input.h"
#include "report/FileList.h"
#include "report/FileResult.h"
#include "report/Modes.h"
#include "report/Options.h"

#include <benchmark/benchmark.h>

namespace {

void Analyse(benchmark::State& state, report::Format format) {
    const realmedia::Input input =
        realmedia::Input::Viewing(bench::FortySeconds(), "forty seconds");
    report::Options options;
    options.format = format;
    report::ListedFile file;
    file.path = "forty seconds";
    for (auto _ : state) {
        report::FileResult result;
        report::RunAnalysisMode(file, input, options, result);
        benchmark::DoNotOptimize(result);
    }
}

void BM_ReportText(benchmark::State& state) {
    Analyse(state, report::Format::Text);
}
BENCHMARK(BM_ReportText)->Unit(benchmark::kMicrosecond);

void BM_ReportJson(benchmark::State& state) {
    Analyse(state, report::Format::Json);
}
BENCHMARK(BM_ReportJson)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
