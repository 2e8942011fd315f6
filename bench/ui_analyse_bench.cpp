// SPDX-License-Identifier: GPL-3.0-or-later
// The whole "Analyse" click through the real windows on the offscreen platform, against the scan
// core alone and against the list lines and bars the click adds: the click's turns of the event
// loop and progress label should cost little beside those two.
#include "analysis/Analysis.h"
#include "analysis/Histogram.h"
#include "bench/LargeFile.h"
#include "ui/Dialogs.h"
#include "ui/Form1.h"
#include "ui/PictureBox.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

class BenchDialogs : public ui::Dialogs {
public:
    QString ChooseFile(QWidget*, const QString&, const QString&, const QString&) override {
        return QString::fromStdString(bench::LargeFile().string());
    }
    void Message(QWidget*, const QString& text, const QString&, ui::MessageIcon) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

class NullSink : public analysis::ScanSink {
public:
    void WindowClosed(const analysis::WindowLine& window) override {
        benchmark::DoNotOptimize(window.itemData);
    }
};

class CollectingSink : public NullSink {
public:
    void WindowClosed(const analysis::WindowLine& window) override { windows.push_back(window); }
    std::vector<analysis::WindowLine> windows;
};

void BM_AnalyseClick(benchmark::State& state) {
    BenchDialogs dialogs;
    ui::Form1 form(dialogs);
    form.show();
    form.Command1->click(); // reads the header
    QApplication::processEvents();
    for (auto _ : state) {
        form.Command6->click();
    }
    state.counters["windows"] = form.List1->count();
    state.counters["packets"] = form.Params().packetCount;
}
BENCHMARK(BM_AnalyseClick)->Unit(benchmark::kMillisecond)->UseRealTime();

// The analysis the click runs, without the window's list, bars and event loop.
void BM_ScanCore(benchmark::State& state) {
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    NullSink sink;
    analysis::AnalysisRequest request;
    request.observer = &sink;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            analysis::RunAnalysis(realmedia::Input::Open(path.string()), params, request));
    }
}
BENCHMARK(BM_ScanCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lines and bars of the same scan, added the way the main window adds them.
void BM_ListLinesAndBars(benchmark::State& state) {
    const auto path = bench::LargeFile();
    const auto params = bench::ParamsOf(path);
    CollectingSink sink;
    analysis::ScanPackets(realmedia::Input::Open(path.string()), 1, params, sink);
    const analysis::HistogramScale scale =
        analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs, 1);
    QListWidget list;
    list.setUniformItemSizes(true);
    ui::PictureBox picture;
    picture.setGeometry(8, 8, 617, 285);
    picture.SetScale(scale.width, scale.height);
    for (auto _ : state) {
        list.clear();
        picture.Clear();
        for (const analysis::WindowLine& window : sink.windows) {
            auto* item = new QListWidgetItem(QString::fromLatin1(window.text));
            item->setData(Qt::UserRole, QVariant::fromValue<std::int32_t>(window.itemData));
            list.addItem(item);
            const analysis::BarLine bar =
                analysis::WindowBar(window.barNumber, window.bitrate, picture.ScaleHeight());
            picture.DrawLine(bar.x, bar.bottom, bar.x, bar.top);
        }
    }
    state.counters["windows"] = static_cast<double>(sink.windows.size());
}
BENCHMARK(BM_ListLinesAndBars)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
