// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/inspector/ReportRun.h"
#include "ui/inspector/ViewedFile.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QPoint>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTreeWidget;

namespace ui {

class FindingsModel;
class PlotView;
class CopyDialog;
class ThumbnailStrip;
class ViewDialogs;

// The inspector: one file's bitrate over time for any of its streams, its header as a tree, and
// the check's verdict and findings; it repairs the file into a folder and compares it with a
// second file. Reading and checking run off the windows' thread, with progress and Cancel.
class InspectorWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit InspectorWindow(ViewDialogs& dialogs, QWidget* parent = nullptr);
    ~InspectorWindow() override;

    // Reads and checks path (bytes) in the background; the window fills in when done.
    void Open(const std::string& path);
    // Reads a second file to draw on the same axes.
    void Compare(const std::string& path);
    // Repairs the file into folder (bytes), in the repair window.
    void Repair(const std::string& folder);
    // Decodes every frame in the background (korvane-report --check --decode) and marks the
    // frames that fail on the plot.
    void Decode();
    bool Decoding() const { return m_decode.Running(); }
    // Cancels the decode under way, else the read under way.
    void Cancel();
    bool Busy() const { return m_watcher.isRunning(); }

    const std::string& Path() const { return m_path; }
    const ViewedFile* File() const { return m_file.get(); }
    CopyDialog* RepairWindow() const { return m_repair; }
    // Copies the file into folder (bytes) as Matroska, in the export window.
    void Remux(const std::string& folder);
    CopyDialog* RemuxWindow() const { return m_remux; }

    PlotView* plot = nullptr;
    QComboBox* streamBox = nullptr;
    QSpinBox* windowBox = nullptr;
    QComboBox* viewBox = nullptr; // windows, frames, GOPs, buffer
    QPushButton* decodeButton = nullptr;
    ThumbnailStrip* strip = nullptr; // keyframe pictures under the plot
    QFrame* pointPanel = nullptr;    // what lies under the pointer
    QLabel* pointPicture = nullptr;
    QLabel* pointText = nullptr;
    QLabel* verdictLabel = nullptr;
    QLabel* barsNote = nullptr; // how the bars' windows differ from the analysis's
    QComboBox* linkBox = nullptr;
    QSpinBox* prerollBox = nullptr;
    QLabel* bufferLabel = nullptr;
    QTabWidget* tabs = nullptr;
    QLineEdit* findingsFilter = nullptr;
    QTableView* findingsView = nullptr;
    QTreeWidget* headerTree = nullptr;
    QTableView* compareView = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* statusLabel = nullptr;

Q_SIGNALS:
    // A read has ended: done, failed or cancelled.
    void ReadEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateBufferPage();
    void CreateActions();
    void StartRead(const std::string& path, bool other);
    void ReadDone();
    void ShowProgress();
    void ShowFile();
    void FillHeader(const std::string& path, std::uint64_t size, const report::FileResult& result,
                    const std::string& error);
    void FillFindings();
    void ShowChoice();
    void ShowBuffer();
    void ShowBufferView(const BufferView& view);
    std::int64_t LinkBps() const;
    // Runs work and hands its result to apply: at once for a file of few packets, else off the
    // windows' thread, where only the result of the latest call of a generation is applied.
    template <typename Work, typename Apply>
    void RunView(int& generation, Work work, Apply apply);
    void ShowComparison();
    void FindingChosen();
    void ShowPoint(double ms, QPoint at);
    void DecodeRecord(const QByteArray& line);
    void DecodeEnded(bool whole, int exitCode);

    void ChooseAndOpen();
    void ChooseAndCompare();
    void ChooseAndRepair();
    void ChooseAndRemux();
    void SavePicture();
    void ExportRecords(bool json);
    void Copy();
    void Warn(const QString& text);
    QString LastFolder() const;
    void RememberFolder(const std::string& path);

    ViewDialogs& m_dialogs;
    std::string m_path;
    std::shared_ptr<ViewedFile> m_file;
    std::shared_ptr<ViewedFile> m_other;
    QFutureWatcher<std::shared_ptr<ViewedFile>> m_watcher;
    // An export's end: whether the file was written, and what to tell (an error, or where the
    // analysis stopped).
    struct ExportEnd {
        bool written = false;
        QString message;
    };
    QFutureWatcher<ExportEnd> m_export;
    std::shared_ptr<std::atomic<int>> m_stop;
    std::shared_ptr<std::atomic<std::uint64_t>> m_reached;
    // The header of the file being read, handed over as soon as it is read.
    struct EarlyHeader {
        std::mutex mutex;
        std::shared_ptr<const report::FileResult> header;
    };
    std::shared_ptr<EarlyHeader> m_early;
    std::uint64_t m_readSize = 0;
    bool m_readingOther = false;
    QTimer m_progressTimer;
    FindingsModel* m_findings = nullptr;
    QSortFilterProxyModel* m_findingsProxy = nullptr;
    QStandardItemModel* m_compare = nullptr;
    CopyDialog* m_repair = nullptr;
    CopyDialog* m_remux = nullptr;
    int m_plotGeneration = 0;
    int m_bufferGeneration = 0;
    ReportRun m_decode;
    std::vector<integrity::Finding> m_decodeFindings;
    std::vector<std::optional<std::int32_t>> m_decodeTimes;
    std::vector<std::int32_t> m_decodeFailed; // the times of the frames that fail
    QString m_decodeSummary;                  // what the decode found, in words
    double m_pointMs = 0;
    QPoint m_pointAt;
    QTimer m_pointRest;
};

} // namespace ui
