// SPDX-License-Identifier: GPL-3.0-or-later
// The longest stall of the windows' event loop while the inspector reads and checks the large
// benchmark file (a long broadcast recording) and shows its buffer at another link, and while
// the collection view fills from a folder of 2,000 files. A timer of 1 ms on the windows' thread
// notes the longest gap between its turns: no gap should reach 100 ms.
#include "bench/LargeFile.h"
#include "ui/collection/CollectionModel.h"
#include "ui/collection/CollectionWindow.h"
#include "ui/common/Records.h"
#include "ui/common/ViewDialogs.h"
#include "ui/inspector/InspectorWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

class NoDialogs : public ui::ViewDialogs {
public:
    QString ChooseFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    void Warn(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "warning: %s\n", qPrintable(text));
    }
};

// Notes the longest time between two turns of the event loop while it runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, static_cast<double>(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    double LongestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

// Runs the event loop until signal of sender comes.
template <typename Sender, typename Signal>
void WaitFor(Sender* sender, Signal signal) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns of the event loop for ms, for what the last step posted.
void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_InspectorLongestStall(benchmark::State& state) {
    const std::string file = bench::LargeFile().string();
    NoDialogs dialogs;
    double longest = 0;
    double seconds = 0;
    for (auto _ : state) {
        ui::InspectorWindow window(dialogs);
        window.resize(1200, 800);
        window.show();
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        window.Open(file);
        WaitFor(&window, &ui::InspectorWindow::ReadEnded);
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // The buffer's figures and picture, computed again for another link.
        window.viewBox->setCurrentIndex(3);
        window.linkBox->setCurrentText(QStringLiteral("isdn2"));
        window.viewBox->setCurrentIndex(1);
        window.viewBox->setCurrentIndex(0);
        Settle(50);
        longest = std::max(longest, meter.LongestMs());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["read_s"] = seconds;
}
BENCHMARK(BM_InspectorLongestStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A folder of 2,000 copies of a file of a few minutes, made once in the temporary directory.
std::filesystem::path Folder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "korvane-bench-collection";
    const std::filesystem::path one = bench::FileOfPackets(20000);
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    for (int k = 0; k < 2000; ++k) {
        const std::filesystem::path copy =
            folder / ("part-" + std::to_string(k / 100)) / ("file-" + std::to_string(k) + ".rm");
        if (!std::filesystem::exists(copy)) {
            std::filesystem::create_directories(copy.parent_path());
            std::filesystem::copy_file(one, copy);
        }
    }
    return folder;
}

void BM_CollectionLongestStall(benchmark::State& state) {
    const std::string folder = Folder().string();
    NoDialogs dialogs;
    double longest = 0;
    double seconds = 0;
    int rows = 0;
    for (auto _ : state) {
        ui::CollectionWindow window(dialogs);
        window.resize(1200, 800);
        window.show();
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        window.OpenFolder(folder);
        WaitFor(&window, &ui::CollectionWindow::ReadEnded);
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        rows = window.Model()->rowCount();
        Settle(50);
        longest = std::max(longest, meter.LongestMs());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["fill_s"] = seconds;
    state.counters["files"] = rows;
}
BENCHMARK(BM_CollectionLongestStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::SetReportProgram(QStringLiteral(KORVANE_REPORT_PROGRAM));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
