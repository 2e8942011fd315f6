// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/common/ReportProcess.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace ui {

// What a CopyDialog makes of each file: a repaired RealMedia copy (korvane-report --repair) or
// a Matroska copy (korvane-report --remux).
enum class CopyKind { Repair, Remux };

// Copies files into a folder by running korvane-report --repair or --remux, off the windows'
// thread, with a progress bar and Cancel (which ends the run: korvane-report then leaves no
// partial copy). Each file's outcome is listed in words as the run reports it, as the command
// line's text says it. Open inspects the chosen repaired copy, or shows the folder of the chosen
// Matroska copy.
class CopyDialog : public QDialog {
    Q_OBJECT

public:
    explicit CopyDialog(CopyKind kind, QWidget* parent = nullptr);
    ~CopyDialog() override;

    // Starts copying files (bytes) into folder (bytes), jobs at a time. With below, the folder
    // the files were found in, each copy keeps its file's place below it, as
    // korvane-report --repair DIR BELOW (or --remux) puts it; else each is named by its file's
    // own name.
    void Start(const std::vector<std::string>& files, const std::string& folder, int jobs = 1,
               const std::string& below = {});
    void Cancel();
    CopyKind Kind() const { return m_kind; }
    bool Running() const { return m_process.Running(); }
    bool Cancelled() const { return m_cancelled; }
    // The copies written so far, as bytes.
    const std::vector<std::string>& Copies() const { return m_copies; }

    QListWidget* results = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* openButton = nullptr;

Q_SIGNALS:
    void Done();

private:
    void ReadRecords();
    // Takes the progress lines of a run of one file, and keeps what else it says.
    void ReadErrors();
    void AddRecord(const QByteArray& line);
    void Ended(int exitCode, QProcess::ExitStatus status);
    void OpenChosen();
    // Runs korvane-report for the next run of files; false when none is left.
    bool StartNextRun();

    // Files whose copies go to one folder: one korvane-report each.
    struct Run {
        std::string folder;
        std::vector<std::string> files;
    };

    const CopyKind m_kind;
    ReportProcess m_process; // ends its run when the dialog goes
    QByteArray m_pending;
    QByteArray m_errorPending;        // of standard error, up to its last whole line
    std::vector<std::string> m_files; // in the order of the runs
    std::vector<Run> m_runs;
    std::size_t m_nextRun = 0;
    std::vector<std::string> m_copyFolders; // of each file
    int m_jobs = 1;
    std::string m_folder;
    std::vector<std::string> m_copies;
    QString m_errors; // what the runs said on standard error
    int m_records = 0;
    std::int64_t m_dropped = 0; // frames the Matroska copies left out
    bool m_cancelled = false;
};

} // namespace ui
