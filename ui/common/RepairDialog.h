// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QProcess>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace ui {

// Repairs files into a folder by running korvane-report --repair, off the windows' thread, with
// a progress bar and Cancel (which ends the run: korvane-report then leaves no partial copy).
// Each file's outcome and the changes its copy holds are listed as the run reports them; Open
// inspects the chosen file's copy.
class RepairDialog : public QDialog {
    Q_OBJECT

public:
    explicit RepairDialog(QWidget* parent = nullptr);
    ~RepairDialog() override;

    // Starts the repair of files (bytes) into folder (bytes), jobs at a time.
    void Start(const std::vector<std::string>& files, const std::string& folder, int jobs = 1);
    void Cancel();
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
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
    void AddRecord(const QByteArray& line);
    void Ended(int exitCode, QProcess::ExitStatus status);
    void OpenChosen();

    QProcess m_process;
    QByteArray m_pending;
    std::vector<std::string> m_files;
    // korvane-report's arguments, and the list of pointers into them that the child execs.
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    std::string m_folder;
    std::vector<std::string> m_copies;
    int m_records = 0;
    bool m_cancelled = false;
};

} // namespace ui
