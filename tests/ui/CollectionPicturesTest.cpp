// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewFixtures.h"

#include "ui/collection/CollectionModel.h"
#include "ui/collection/CollectionWindow.h"
#include "ui/collection/Thumbnails.h"
#include "ui/common/Records.h"
#include "ui/inspector/FindingsModel.h"

#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <set>

namespace {

// A program in korvane-report's place that answers --thumbnails DIR --at MS --format json -- FILE
// with a picture, after a second when the file "slow" is beside it, and notes each FILE asked.
class FakeReport {
public:
    explicit FakeReport(const std::filesystem::path& dir) : m_dir(dir) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(viewtest::Name(dir / "picture.png"));
        const std::filesystem::path program = dir / "fake-report";
        std::ofstream(program) << "#!/bin/sh\n"
                               << "echo \"$8\" >> '" << (dir / "asked").string() << "'\n"
                               << "[ -f '" << (dir / "slow").string() << "' ] && sleep 1\n"
                               << "cp '" << (dir / "picture.png").string() << "' \"$2/$4.png\"\n"
                               << "printf '{\"thumbnails\":[{\"ms\":%s}]}\\n' \"$4\"\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        ui::SetReportProgram(viewtest::Name(program));
    }
    ~FakeReport() { ui::SetReportProgram(QStringLiteral(KORVANE_REPORT_PROGRAM)); }

    // The files asked for, in order.
    std::vector<std::string> Asked() const {
        std::vector<std::string> asked;
        std::ifstream file(m_dir / "asked");
        for (std::string line; std::getline(file, line);) {
            asked.push_back(line);
        }
        return asked;
    }
    void SetSlow(bool slow) const {
        if (slow) {
            rmwriter::WriteFileBytes(m_dir / "slow", "");
        } else {
            std::filesystem::remove(m_dir / "slow");
        }
    }

private:
    std::filesystem::path m_dir;
};

// Files of a few packets each, with video, and one of audio alone.
void WriteFiles(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int k = 0; k < count; ++k) {
        rmwriter::RmBuilder b = rmwriter::RmBuilder::AudioAndVideo();
        for (int ms = 0; ms < 2000; ms += 100) {
            b.packets.push_back({1, ms, 500, {}, 0, static_cast<std::uint8_t>(ms == 0 ? 2 : 0)});
        }
        b.WriteTo(folder / ("clip" + std::to_string(100 + k) + ".rm"));
    }
    rmwriter::RmBuilder audio;
    audio.streams = {rmwriter::RmBuilder::AudioAndVideo().streams.front()};
    audio.packets.push_back({0, 0, 600, {}, 0, {}});
    audio.WriteTo(folder / "a-sound.rm");
}

bool WaitIdle(const ui::Thumbnails& pictures) {
    return QTest::qWaitFor([&] { return pictures.Running() == 0; }, 20000);
}

// The files of the rows in view, in their order.
std::vector<std::string> InView(const ui::CollectionWindow& window) {
    std::vector<std::string> files;
    const QTableView& table = *window.table;
    const int first = table.rowAt(0);
    int last = table.rowAt(table.viewport()->height() - 1);
    last = last < 0 ? table.model()->rowCount() - 1 : last;
    for (int r = first; r >= 0 && r <= last; ++r) {
        const QString name =
            table.model()->index(r, ui::CollectionModel::NameColumn).data().toString();
        files.push_back(window.Folder() + "/" + name.toStdString());
    }
    return files;
}

QVariant Cell(const ui::CollectionWindow& window, int row, int role) {
    return window.table->model()->index(row, ui::CollectionModel::PictureColumn).data(role);
}

TEST(CollectionPicturesTest, OnlyTheRowsInViewAskAndThePicturesAreCachedByTheFilesState) {
    const rmwriter::TempDir dir;
    const FakeReport report(dir.Path());
    WriteFiles(dir / "films", 40);
    viewtest::FakeViewDialogs dialogs;
    auto window = std::make_unique<ui::CollectionWindow>(dialogs);
    window->resize(900, 500);
    window->show();
    // Filled with the column hidden, then shown: what the view paints asks, and nothing else.
    QHeaderView* header = window->table->horizontalHeader();
    header->setSectionHidden(ui::CollectionModel::PictureColumn, true);
    QSignalSpy ended(window.get(), &ui::CollectionWindow::ReadEnded);
    QSignalSpy ready(window->Pictures(), &ui::Thumbnails::Ready);
    window->OpenFolder((dir / "films").string());
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(report.Asked().empty());
    header->setSectionHidden(ui::CollectionModel::PictureColumn, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Pictures()->Started() > 0; }, 5000));
    ASSERT_TRUE(WaitIdle(*window->Pictures()));
    QTest::qWait(50);
    ASSERT_TRUE(WaitIdle(*window->Pictures()));

    std::vector<std::string> inView = InView(*window);
    ASSERT_GE(inView.size(), 3u);
    ASSERT_LT(inView.size(), 30u) << "the view shows only some of the 41 rows";
    // The file of audio alone is first by name: it asks for no picture, and says why.
    EXPECT_EQ(inView.front(), (dir / "films" / "a-sound.rm").string());
    EXPECT_EQ(Cell(*window, 0, Qt::ToolTipRole).toString(),
              QStringLiteral("No video, so no picture"));
    const std::vector<std::string> asked = report.Asked();
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()),
              std::set<std::string>(inView.begin() + 1, inView.end()));
    EXPECT_EQ(asked.size(), inView.size() - 1) << "each asked once";
    const QPixmap picture = Cell(*window, 1, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(picture.height(), ui::Thumbnails::kHeight);
    // At a tenth of the playing time.
    std::int64_t duration = 0;
    for (const ui::CollectionRow& row : window->Model()->Rows()) {
        duration = row.path == inView[1] ? row.durationMs.value_or(0) : duration;
    }
    ASSERT_GT(duration, 0);
    EXPECT_EQ(Cell(*window, 1, Qt::ToolTipRole).toString(),
              QStringLiteral("The keyframe at ") + ui::ClockText(duration / 10));

    // Scrolled to the end: the last rows ask, the rows between never did.
    window->table->scrollToBottom();
    // Waited for, not slept: under load the view may paint the new rows late.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return report.Asked().size() >= asked.size() + InView(*window).size(); }, 20000));
    ASSERT_TRUE(WaitIdle(*window->Pictures()));
    QTest::qWait(50);
    const std::vector<std::string> bottom = InView(*window);
    EXPECT_EQ(report.Asked().size(), asked.size() + bottom.size());

    // Another window, as after a restart: the pictures come from the cache folder; a file
    // written since is asked for again.
    const std::size_t before = report.Asked().size();
    std::set<std::string> made; // the pictures made, and so in the cache folder
    for (const QList<QVariant>& signal : ready) {
        made.insert(signal.front().toByteArray().toStdString());
    }
    window.reset();
    const std::filesystem::path changed = dir / "films" / "clip100.rm";
    std::filesystem::last_write_time(changed, std::filesystem::last_write_time(changed) +
                                                  std::chrono::seconds(5));
    window = std::make_unique<ui::CollectionWindow>(dialogs);
    window->resize(900, 500);
    window->show();
    QSignalSpy again(window.get(), &ui::CollectionWindow::ReadEnded);
    window->OpenFolder((dir / "films").string());
    ASSERT_TRUE(again.wait(20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Pictures()->Started() > 0; }, 20000));
    ASSERT_TRUE(WaitIdle(*window->Pictures()));
    QTest::qWait(50);
    // Under load the new window may paint rows before they grow to the pictures' height, and
    // so ask for rows the first never showed; it never asks again for one it made.
    const std::vector<std::string> all = report.Asked();
    const std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(before),
                                         all.end());
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(std::count(since.begin(), since.end(), changed.string()), 1);
    for (const std::string& path : since) {
        EXPECT_TRUE(path == changed.string() || made.count(path) == 0) << path;
    }
    EXPECT_FALSE(Cell(*window, 2, Qt::DecorationRole).value<QPixmap>().isNull());
}

TEST(CollectionPicturesTest, AtMostTwoRunAtOnceAndWhatLeftTheViewIsDropped) {
    const rmwriter::TempDir dir;
    const FakeReport report(dir.Path());
    report.SetSlow(true);
    WriteFiles(dir / "films", 5);
    ui::Thumbnails pictures(viewtest::Name(dir / "cache"), 2);
    QSignalSpy ready(&pictures, &ui::Thumbnails::Ready);
    std::vector<std::string> files;
    for (int k = 0; k < 5; ++k) {
        files.push_back((dir / "films" / ("clip" + std::to_string(100 + k) + ".rm")).string());
        EXPECT_FALSE(pictures.Find(files.back(), 1000));
    }
    EXPECT_EQ(pictures.Started(), 2);
    EXPECT_EQ(pictures.Running(), 2);
    // The first two scroll away while they are made, the third is still in view.
    pictures.KeepOnly({files[2], files[4]});
    ASSERT_TRUE(WaitIdle(pictures));
    std::set<QByteArray> made;
    for (const QList<QVariant>& signal : ready) {
        made.insert(signal.front().toByteArray());
    }
    EXPECT_EQ(made, (std::set<QByteArray>{QByteArray::fromStdString(files[2]),
                                          QByteArray::fromStdString(files[4])}));
    EXPECT_EQ(pictures.Started(), 4);
    ASSERT_TRUE(pictures.Find(files[2], 1000));
    EXPECT_EQ(pictures.Find(files[2], 1000)->ms, 1000);
    // What was dropped is asked for again when it comes back into view.
    EXPECT_FALSE(pictures.Find(files[0], 1000));
    EXPECT_EQ(pictures.Started(), 5);
}

} // namespace
