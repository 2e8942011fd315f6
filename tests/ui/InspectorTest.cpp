// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewFixtures.h"

#include "ui/common/CopyDialog.h"
#include "ui/common/Records.h"
#include "ui/inspector/InspectorWindow.h"
#include "ui/inspector/PlotView.h"
#include "ui/inspector/ThumbnailStrip.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using viewtest::FakeViewDialogs;

class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::SetReportProgram(QStringLiteral(KORVANE_REPORT_PROGRAM));
        window.resize(1000, 700);
        window.show();
    }

    // Opens path and waits for the read to end.
    void OpenAndWait(const std::filesystem::path& path) {
        QSignalSpy ended(&window, &ui::InspectorWindow::ReadEnded);
        window.Open(path.string());
        ASSERT_TRUE(ended.wait(20000));
    }

    rmwriter::TempDir dir;
    FakeViewDialogs dialogs;
    ui::InspectorWindow window{dialogs};
};

TEST_F(InspectorTest, ShowsStreamsHeaderVerdictAndTheChosenStreamsBitrate) {
    OpenAndWait(viewtest::Minute().WriteTo(dir / "minute.rmvb"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("minute.rmvb — Korvane inspector"));
    ASSERT_EQ(window.streamBox->count(), 2);
    EXPECT_EQ(window.streamBox->currentIndex(), 1) << "the video stream comes first";
    EXPECT_TRUE(window.verdictLabel->text().startsWith(QStringLiteral("Verdict: ")));
    EXPECT_EQ(window.verdictLabel->text().indexOf(QStringLiteral("damaged")), -1)
        << window.verdictLabel->text().toStdString();
    EXPECT_FALSE(
        window.headerTree->findItems(QStringLiteral("MDPR: stream 1"), Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(
        window.headerTree->findItems(QStringLiteral("PROP: file properties"), Qt::MatchExactly)
            .isEmpty());

    const plot::PlotData& video = window.plot->Data();
    EXPECT_EQ(video.stream, 1);
    ASSERT_GE(video.windows.size(), 58u);
    // 10 packets a second of 3000 bytes and more: about 240 kbit/s at the start.
    EXPECT_NEAR(video.windows.front().bitrate, 240000 + 360, 400);
    EXPECT_GT(video.windows.back().bitrate, video.windows.front().bitrate);
    EXPECT_EQ(video.announcedEndMs, 61000);

    window.streamBox->setCurrentIndex(0);
    const plot::PlotData& audio = window.plot->Data();
    EXPECT_EQ(audio.stream, 0);
    ASSERT_FALSE(audio.windows.empty());
    EXPECT_EQ(audio.windows.front().bitrate, 5 * 600 * 8);
}

// The verdict line counts as the check does, and a count of one reads as such.
TEST_F(InspectorTest, TheVerdictLineCountsFindingsAndPackets) {
    rmwriter::RmBuilder cut = rmwriter::RmBuilder::AudioAndVideo();
    for (std::int32_t t = 0; t < 400; t += 40) {
        cut.packets.push_back({1, t, 300, std::nullopt, 0, std::nullopt});
    }
    cut.truncateAt = cut.PacketOffsets()[0] + 20; // inside the first packet
    OpenAndWait(cut.WriteTo(dir / "cut.rm"));
    EXPECT_TRUE(window.verdictLabel->text().startsWith(
        QStringLiteral("Verdict: damaged — 1 finding, 0 of 10 packets found, nothing plays")))
        << window.verdictLabel->text().toStdString();
    OpenAndWait(viewtest::Minute().WriteTo(dir / "minute.rmvb"));
    EXPECT_TRUE(window.verdictLabel->text().startsWith(
        QStringLiteral("Verdict: warnings — 3 findings, 900 of 900 packets found, ")))
        << window.verdictLabel->text().toStdString();
}

TEST_F(InspectorTest, ADamagedFileShowsItsFindingsAndTheirPlaceOnThePlot) {
    const std::filesystem::path path = dir / "damaged.rm";
    rmwriter::WriteFileBytes(path, viewtest::DamagedMinute());
    OpenAndWait(path);
    ASSERT_NE(window.File(), nullptr);
    EXPECT_TRUE(window.verdictLabel->text().startsWith(QStringLiteral("Verdict: damaged")));
    const std::vector<plot::TimeSpan>& damaged = window.plot->Data().damagedMs;
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_NEAR(damaged[0].beginMs, 30000, 300);
    EXPECT_FALSE(window.plot->Layout().damaged.empty());

    // Zoomed away from the damage, choosing its finding brings it into view and marks it.
    window.plot->SetView(0, 5000);
    QAbstractItemModel* findings = window.findingsView->model();
    int row = -1;
    for (int r = 0; r < findings->rowCount(); ++r) {
        if (!findings->index(r, 3).data().toString().isEmpty()) {
            row = r;
        }
    }
    ASSERT_GE(row, 0) << "a finding with a place in time";
    window.findingsView->setCurrentIndex(findings->index(row, 0));
    ASSERT_TRUE(window.plot->Data().markMs.has_value());
    EXPECT_NEAR(*window.plot->Data().markMs, 30000, 300);
    EXPECT_TRUE(window.plot->Layout().markX.has_value());
    EXPECT_LT(window.plot->ViewStartMs(), *window.plot->Data().markMs);
    EXPECT_GT(window.plot->ViewEndMs(), *window.plot->Data().markMs);

    // The findings sort by offset as numbers, both ways.
    window.findingsView->sortByColumn(2, Qt::DescendingOrder);
    qulonglong previous = ~0ull;
    for (int r = 0; r < findings->rowCount(); ++r) {
        const QString offset = findings->index(r, 2).data().toString();
        if (!offset.isEmpty()) {
            EXPECT_LE(offset.toULongLong(), previous);
            previous = offset.toULongLong();
        }
    }
}

TEST_F(InspectorTest, WheelBandAndDragZoomAndPan) {
    OpenAndWait(viewtest::Minute().WriteTo(dir / "minute.rm"));
    ui::PlotView* plot = window.plot;
    const double fullEnd = plot->ViewEndMs();
    EXPECT_EQ(plot->ViewStartMs(), 0);

    // The wheel zooms about the pointer: the time under it stays where it is.
    const QPointF at(plot->Layout().plot.left + 200, plot->height() / 2.0);
    const double under = plot::TimeAtX(plot->Layout(), at.x());
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_LT(plot->ViewEndMs() - plot->ViewStartMs(), fullEnd / 1.4);
    EXPECT_NEAR(plot::TimeAtX(plot->Layout(), at.x()), under, 1);

    // A band dragged over a stretch shows that stretch.
    plot->ShowAll();
    const auto xOf = [plot](double ms) {
        return static_cast<int>(plot::XAtTime(plot->Layout(), ms));
    };
    const int y = plot->height() / 2;
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, QPoint(xOf(10000), y));
    QTest::mouseMove(plot, QPoint(xOf(20000), y));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, QPoint(xOf(20000), y));
    EXPECT_NEAR(plot->ViewStartMs(), 10000, 150);
    EXPECT_NEAR(plot->ViewEndMs(), 20000, 150);
    // The bars are those of the stretch only, inside the plot.
    for (const plot::Bar& bar : plot->Layout().bars) {
        EXPECT_GE(bar.left, plot->Layout().plot.left);
        EXPECT_LE(bar.right, plot->Layout().plot.right);
    }
    EXPECT_LE(plot->Layout().bars.size(), 11u);

    // Ctrl and a drag to the left pans later in time by the distance dragged.
    const double span = plot->ViewEndMs() - plot->ViewStartMs();
    const int x0 = xOf(15000);
    const int x1 = xOf(12500);
    QTest::mousePress(plot, Qt::LeftButton, Qt::ControlModifier, QPoint(x0, y));
    QTest::mouseMove(plot, QPoint(x1, y));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ControlModifier, QPoint(x1, y));
    EXPECT_NEAR(plot->ViewStartMs(), 12500, 150);
    EXPECT_NEAR(plot->ViewEndMs() - plot->ViewStartMs(), span, 1);

    // Zooming out never goes past the whole file.
    for (int k = 0; k < 10; ++k) {
        plot->ZoomOut();
    }
    EXPECT_EQ(plot->ViewStartMs(), 0);
    EXPECT_EQ(plot->ViewEndMs(), fullEnd);
}

TEST_F(InspectorTest, RepairsIntoAFolderAndACancelledRepairLeavesNothing) {
    const std::filesystem::path path = dir / "damaged.rm";
    rmwriter::WriteFileBytes(path, viewtest::DamagedMinute());
    OpenAndWait(path);
    const std::filesystem::path out = dir / "mended";
    std::filesystem::create_directory(out);

    window.Repair(out.string());
    ui::CopyDialog* repair = window.RepairWindow();
    ASSERT_NE(repair, nullptr);
    QSignalSpy done(repair, &ui::CopyDialog::Done);
    ASSERT_TRUE(done.wait(20000));
    ASSERT_EQ(repair->Copies().size(), 1u) << repair->status->text().toStdString();
    EXPECT_TRUE(std::filesystem::exists(out / "damaged.rm"));
    EXPECT_TRUE(repair->openButton->isEnabled());
    // Its changes in words, as korvane-report's text writes them.
    const QString result = repair->results->item(0)->text();
    EXPECT_NE(result.indexOf(QStringLiteral("repaired")), -1);
    EXPECT_NE(result.indexOf(QStringLiteral("changed PROP num_packets at ")), -1)
        << result.toStdString();
    EXPECT_EQ(result.indexOf(QStringLiteral("chunk:")), -1);

    // A second repair, cancelled at once: no copy, no temporary file.
    const std::filesystem::path other = dir / "other";
    std::filesystem::create_directory(other);
    window.Repair(other.string());
    repair->Cancel();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(repair->Cancelled());
    EXPECT_TRUE(std::filesystem::is_empty(other));
}

TEST_F(InspectorTest, ComparesASecondFileWindowByWindow) {
    OpenAndWait(viewtest::Minute().WriteTo(dir / "a.rm"));
    const std::filesystem::path b = viewtest::Minute(2000).WriteTo(dir / "b.rm");
    QSignalSpy ended(&window, &ui::InspectorWindow::ReadEnded);
    window.Compare(b.string());
    ASSERT_TRUE(ended.wait(20000));
    const plot::PlotData& shown = window.plot->Data();
    ASSERT_EQ(shown.otherWindows.size(), shown.windows.size());
    EXPECT_EQ(shown.otherName, "b.rm");
    EXPECT_FALSE(window.plot->Layout().otherLine.empty());
    QAbstractItemModel* table = window.compareView->model();
    ASSERT_EQ(table->rowCount(), static_cast<int>(shown.windows.size()));
    // 1000 bytes less a packet, 10 packets a second: 80 kbit/s less in every window.
    for (int r = 0; r < table->rowCount(); ++r) {
        EXPECT_EQ(table->index(r, 3).data().toString(), QStringLiteral("80.0"));
    }
}

TEST_F(InspectorTest, TheBufferFollowsTheLinkAndThePreroll) {
    OpenAndWait(viewtest::Minute().WriteTo(dir / "minute.rm"));
    EXPECT_EQ(window.prerollBox->value(), 4000) << "the header's preroll";
    window.viewBox->setCurrentIndex(3);
    ASSERT_NE(window.plot->ViewData(), nullptr);
    EXPECT_FALSE(window.plot->ViewData()->line.empty());
    // About 260 kbit/s of video and audio: a 512 kbit/s link never stalls, a 128 kbit/s one
    // does, and the needed rate drops as the preroll grows.
    window.linkBox->setCurrentText(QStringLiteral("dsl"));
    EXPECT_TRUE(window.bufferLabel->text().startsWith(QStringLiteral("Stalls: 0,")))
        << window.bufferLabel->text().toStdString();
    window.linkBox->setCurrentText(QStringLiteral("128k"));
    EXPECT_FALSE(window.bufferLabel->text().startsWith(QStringLiteral("Stalls: 0,")));
    const QString before = window.bufferLabel->text();
    window.prerollBox->setValue(60000);
    EXPECT_NE(window.bufferLabel->text(), before);
    EXPECT_EQ(window.plot->ViewData()->what,
              "the player's buffer at 128 kbit/s after 60 s of preroll");

    // A link that is neither named nor a number says so and keeps the picture.
    window.linkBox->setCurrentText(QStringLiteral("fast"));
    EXPECT_TRUE(window.bufferLabel->text().startsWith(QStringLiteral("The link is")));
}

TEST_F(InspectorTest, ANameThatIsNoUtf8OpensAndShowsAsEverywhere) {
    // "café" in Latin-1: its last byte is no UTF-8.
    const std::filesystem::path path = dir / std::string("caf\xe9.rm");
    viewtest::Minute().WriteTo(path);
    OpenAndWait(path);
    ASSERT_NE(window.File(), nullptr);
    EXPECT_EQ(window.File()->path, path.string());
    EXPECT_EQ(window.streamBox->count(), 2);
    const QString shown = ui::DisplayName("caf\xe9.rm");
    EXPECT_EQ(window.windowTitle(), shown + QStringLiteral(" — Korvane inspector"));
    EXPECT_EQ(QString::fromStdString(window.plot->Data().fileName), shown);
}

TEST_F(InspectorTest, ExportsTheRecordsOfKorvaneReport) {
    const std::filesystem::path path = viewtest::Minute().WriteTo(dir / "minute.rm");
    OpenAndWait(path);
    const std::string json = ui::JsonText(ui::ReadRecord(path.string(), window.File()->check));
    EXPECT_EQ(json.rfind("{\"analysis\":", 0), 0u) << json.substr(0, 80);
    EXPECT_NE(json.find("\"check\":{"), std::string::npos);
    const std::string csv = ui::CsvRecords(path.string());
    EXPECT_EQ(csv.rfind("file,window,end_ms,bitrate,frames\n", 0), 0u);
}

// What a new user meets first: the buffer at the file's own rate, as the command line plays it;
// the frames view down to single frames; a file that is no RealMedia draws nothing and says so;
// and models that keep Qt's rules.
TEST_F(InspectorTest, DefaultsAndEdgesAUserMeets) {
    QSettings().remove(QStringLiteral("inspector/bufferLink"));
    ui::InspectorWindow fresh(dialogs);
    QAbstractItemModelTester findings(fresh.findingsView->model(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester compared(fresh.compareView->model(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
    fresh.show();
    QSignalSpy ended(&fresh, &ui::InspectorWindow::ReadEnded);
    fresh.Open(viewtest::Minute().WriteTo(dir / "minute.rm").string());
    ASSERT_TRUE(ended.wait(20000));
    ASSERT_TRUE(fresh.File()->header.header.has_value());
    const std::int32_t maxBitrate = fresh.File()->header.header->prop.maxBitRate;
    ASSERT_GT(maxBitrate, 0);
    // The note on how the bars differ from the analysis's windows goes with the bars.
    EXPECT_TRUE(fresh.barsNote->isVisible());
    EXPECT_TRUE(fresh.barsNote->text().contains(QStringLiteral("peak_payload_bitrate")));
    fresh.viewBox->setCurrentIndex(3);
    EXPECT_FALSE(fresh.barsNote->isVisible());
    EXPECT_TRUE(
        fresh.bufferLabel->text().endsWith(QStringLiteral("Link: %1 bit/s").arg(maxBitrate)))
        << fresh.bufferLabel->text().toStdString();

    // Frames come 10 a second: the zoom goes down to a few of them.
    fresh.viewBox->setCurrentIndex(1);
    fresh.plot->ShowAll();
    for (int k = 0; k < 40; ++k) {
        fresh.plot->ZoomIn();
    }
    EXPECT_LT(fresh.plot->ViewEndMs() - fresh.plot->ViewStartMs(), 250);

    rmwriter::WriteFileBytes(dir / "notes.rm", std::string(4000, 'x'));
    fresh.Open((dir / "notes.rm").string());
    ASSERT_TRUE(ended.wait(20000));
    fresh.viewBox->setCurrentIndex(0);
    EXPECT_TRUE(fresh.plot->Layout().bars.empty());
    EXPECT_EQ(fresh.plot->Data().emptyText, "Not a RealMedia file: nothing to draw");
    EXPECT_LE(fresh.plot->ViewEndMs(), 1000);
}

// Export CSV of a damaged file writes the windows up to the damage and says where it stopped.
TEST_F(InspectorTest, ExportAtTheDamageSaysWhereItStopped) {
    const std::filesystem::path path = dir / "damaged.rm";
    rmwriter::WriteFileBytes(path, viewtest::DamagedMinute());
    OpenAndWait(path);
    dialogs.saveFile = viewtest::Name(dir / "windows.csv");
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text().startsWith(QStringLiteral("Export as CS"))) {
            action->trigger();
        }
    }
    // QTRY_VERIFY only returns from the test: a wait that gtest counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.warnings.empty(); }, 20000));
    EXPECT_NE(dialogs.warnings.back().indexOf(QStringLiteral("the analysis stops at byte")), -1)
        << dialogs.warnings.back().toStdString();
    EXPECT_TRUE(std::filesystem::exists(dir / "windows.csv"));
    EXPECT_EQ(window.statusLabel->text(), QStringLiteral("Exported up to the damage"));
}

// The sample: a minute of real RV20 video with a keyframe every few seconds, and AC-3.
std::string SampleBytes() {
    std::ifstream in(KORVANE_SAMPLE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The strip asks korvane-report for a bounded number of pictures of the stretch shown, keeps
// them, and the pointer shows the one nearest in time with the window and the frame under it.
TEST_F(InspectorTest, PicturesFollowTheZoomAndThePointerTellsWhatIsUnderIt) {
    const std::string bytes = SampleBytes();
    ASSERT_FALSE(bytes.empty());
    rmwriter::WriteFileBytes(dir / "sample.rmvb", bytes);
    OpenAndWait(dir / "sample.rmvb");
    ui::ThumbnailStrip* strip = window.strip;
    ASSERT_TRUE(strip->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !strip->Busy() && (strip->Nearest(0) || !strip->Failure().isEmpty()); },
        30000));
    ASSERT_TRUE(strip->Failure().isEmpty()) << strip->Failure().toStdString();
    ASSERT_FALSE(strip->Wanted().empty());
    EXPECT_LE(strip->Wanted().size(), 32u);

    // Zoomed into 20 s to 30 s: the times asked for lie in it and their pictures come.
    window.plot->SetView(20000, 30000);
    ASSERT_FALSE(strip->Wanted().empty());
    for (const std::int32_t t : strip->Wanted()) {
        EXPECT_GE(t, window.plot->ViewStartMs());
        EXPECT_LT(t, window.plot->ViewEndMs());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->Busy(); }, 30000));
    const ui::Thumbnail* near = strip->Nearest(25000);
    ASSERT_NE(near, nullptr);
    EXPECT_LT(std::abs(near->ms - 25000), 6000) << near->ms;
    EXPECT_FALSE(near->image.isNull());
    // The whole file again: its pictures are at hand, no run starts.
    window.plot->ShowAll();
    EXPECT_FALSE(strip->Busy());

    // Pointing at 25 s: the time, the window's payload bitrate, the frame, the picture.
    window.plot->SetView(20000, 30000);
    const ui::PlotView* plot = window.plot;
    const QPoint at(static_cast<int>(plot->XAt(25500)),
                    static_cast<int>((plot->Layout().plot.top + plot->Layout().plot.bottom) / 2));
    QTest::mouseMove(window.plot, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pointPanel->isVisible(); }, 5000));
    const QString text = window.pointText->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Time 00:00:25."))) << text.toStdString();
    EXPECT_NE(text.indexOf(QStringLiteral("Window 00:00:25.000 to 00:00:26.000: ")), -1)
        << text.toStdString();
    EXPECT_NE(text.indexOf(QStringLiteral(" bytes")), -1) << text.toStdString();
    EXPECT_NE(text.indexOf(QStringLiteral("Frame ")), -1) << text.toStdString();
    EXPECT_FALSE(window.pointPicture->pixmap().isNull());
    QTest::mouseMove(window.plot, QPoint(2, 2)); // above the plot area
    EXPECT_FALSE(window.pointPanel->isVisible());
}

// Decode runs korvane-report --check --decode in the background; the frame it cannot decode is
// marked on the plot and listed with the findings, and Cancel ends a run.
TEST_F(InspectorTest, DecodeMarksTheFramesThatFailAndCancelEndsIt) {
    std::string bytes = SampleBytes();
    ASSERT_FALSE(bytes.empty());
    for (std::size_t k = bytes.size() / 2; k < bytes.size() / 2 + 3000; ++k) {
        bytes[k] = static_cast<char>((static_cast<unsigned char>(bytes[k]) * 7 + 13) & 0xff);
    }
    rmwriter::WriteFileBytes(dir / "scrambled.rmvb", bytes);
    OpenAndWait(dir / "scrambled.rmvb");
    const int findingsBefore = window.findingsView->model()->rowCount();
    ASSERT_TRUE(window.decodeButton->isEnabled());
    QTest::mouseClick(window.decodeButton, Qt::LeftButton);
    EXPECT_TRUE(window.Decoding());
    EXPECT_TRUE(window.progress->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Decoding(); }, 60000));
    EXPECT_TRUE(window.statusLabel->text().startsWith(QStringLiteral("Decoded: 1 of ")))
        << window.statusLabel->text().toStdString();
    ASSERT_EQ(window.plot->FailedFrames().size(), 1u);
    EXPECT_NEAR(window.plot->FailedFrames()[0], 33666, 1000);
    EXPECT_EQ(window.findingsView->model()->rowCount(), findingsBefore + 1);
    EXPECT_TRUE(dialogs.warnings.empty());

    QTest::mouseClick(window.decodeButton, Qt::LeftButton);
    ASSERT_TRUE(window.Decoding());
    window.Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Decoding(); }, 10000));
    EXPECT_EQ(window.statusLabel->text(), QStringLiteral("Decode cancelled"));
    EXPECT_TRUE(window.plot->FailedFrames().empty());
    EXPECT_TRUE(window.decodeButton->isEnabled());
}

// File > Export as Matroska… copies the file with korvane-report --remux and says the outcome
// in words; a cancelled export leaves nothing.
TEST_F(InspectorTest, ExportsAsMatroskaAndACancelledExportLeavesNothing) {
    rmwriter::WriteFileBytes(dir / "sample.rmvb", SampleBytes());
    OpenAndWait(dir / "sample.rmvb");
    const std::filesystem::path out = dir / "mkv";
    dialogs.folder = viewtest::Name(out);
    QAction* exportAction = nullptr;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Export as &Matroska…")) {
            exportAction = action;
        }
    }
    ASSERT_NE(exportAction, nullptr);
    exportAction->trigger();
    ui::CopyDialog* remux = window.RemuxWindow();
    ASSERT_NE(remux, nullptr);
    EXPECT_EQ(remux->Kind(), ui::CopyKind::Remux);
    QSignalSpy done(remux, &ui::CopyDialog::Done);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(remux->Copies(), std::vector<std::string>{(out / "sample.mkv").string()})
        << remux->status->text().toStdString();
    EXPECT_GT(std::filesystem::file_size(out / "sample.mkv"), 100000u);
    ASSERT_EQ(remux->results->count(), 1);
    EXPECT_TRUE(remux->results->item(0)->text().startsWith(
        QStringLiteral("sample.rmvb: remuxed into ") + viewtest::Name(out / "sample.mkv")))
        << remux->results->item(0)->text().toStdString();
    EXPECT_TRUE(remux->status->text().startsWith(QStringLiteral("Done: 1 of 1 file remuxed")))
        << remux->status->text().toStdString();

    const std::filesystem::path other = dir / "other";
    std::filesystem::create_directory(other);
    window.Remux(other.string());
    remux->Cancel();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(remux->Cancelled());
    EXPECT_TRUE(std::filesystem::is_empty(other));
}

} // namespace
