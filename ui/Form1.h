// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "analysis/Analysis.h"
#include "realmedia/ReadHeader.h"
#include "realmedia/Records.h"

#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ui {

class Dialogs;
class frmHisto;

// The main window: the file under study, its header report, the analysis results, the two
// settings and the five buttons. Its controls are the program's working memory: every action
// reads its inputs from their current texts and writes its results back into them.
class Form1 : public QWidget, private analysis::ScanSink {
    Q_OBJECT

public:
    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    // Chooses path (bytes, as the file system names the file) exactly as if the Open dialog of
    // "..." had chosen it: the path goes into Text1 and its header report into Text2, and a file
    // that fails gives the same message box. Like a click, it starts nothing while another action
    // runs.
    void OpenFile(const std::string& path);

    // The histogram window once it exists (it is created on first use), or nullptr.
    frmHisto* HistogramWindow() const { return m_histo.get(); }
    const realmedia::ScanParams& Params() const { return m_params; }

    // Long actions give the event loop a turn whenever this much work has passed; tests set 0 to
    // get a turn at every check.
    void SetTurnInterval(std::chrono::milliseconds interval) { m_turnInterval = interval; }

    // The controls keep the names the format's analysis texts and the tests know them by:
    //   List1              the windows' list: each window's end and bitrate
    //   Text1, Command1    the file's path, and "..." that chooses it
    //   Frame1, Text2      "Header File" and the file's header report in it
    //   Text3, Label7/9    the window size in seconds
    //   Text4, Label8      the number of ranges of the distribution
    //   Label1-6, Lb*Bitrate  the minimum, maximum and average bitrate, in bits/s
    //   Text5              the distribution of the windows' bitrates over the ranges
    //   Command6           Analyse
    //   Command2           Show Histogram
    //   Command3           Percent
    //   Command4           Save Analyse
    //   LbProgressBitrate, LbProgressPercent  the bitrate and the share read while analysing
    QListWidget* List1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* LbMinBitrate = nullptr;
    QLabel* LbMaxBitrate = nullptr;
    QLabel* LbAvgBitrate = nullptr;
    QPushButton* Command2 = nullptr;
    QLineEdit* Text4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPlainTextEdit* Text5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* Command4 = nullptr;
    QLabel* LbProgressBitrate = nullptr;
    QLabel* LbProgressPercent = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    // A file dropped from a file manager is chosen as through OpenFile; of several, the first.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    // Ctrl+I and Ctrl+L, and the context menu, open the inspector and the collection view.
    void CreateViewActions();
    void Form_Load();

    // The button handlers; each runs its action through RunAction.
    void Command1_Click();
    void Command6_Click();
    void Command3_Click();
    void Command2_Click();
    void Command4_Click();

    // The actions themselves. Analyse runs Percent and ShowHistogram directly.
    void ChooseAndReadHeader();
    void ShowChosenFile(const std::string& chosen);
    void Analyse();
    void Percent();
    void ShowHistogram();
    void SaveAnalyse();

    // Runs one action: a click while another action runs starts nothing, and an error ends the
    // action with a message box, leaving what it wrote in the controls.
    template <typename Action>
    void RunAction(const Action& action);

    frmHisto* Histogram();
    void EnableAnalysisButtons(bool enabled);
    void ReadFileHeader(const std::string& path);
    // After Analyse: one message box when the analysis measured something else than the video
    // of a sound file.
    void TellWhatTheAnalysisMissed(const analysis::Analysis& done);

    // The analysis's reports.
    void Scaled(const analysis::HistogramScale& scale) override;
    void Cleared() override;
    void WindowClosed(const analysis::WindowLine& window) override;
    bool PacketRead(std::int32_t packetsRead, std::int32_t packetCount) override;
    void Finished(std::optional<std::int32_t> minBitrate,
                  std::optional<std::int32_t> maxBitrate) override;
    void ShowScanProgress();

    // True when the event loop is due a turn; checks the clock only every few hundred calls.
    bool TurnDue(bool last);
    void GiveTurn();

    Dialogs& m_dialogs;
    realmedia::ScanParams m_params;
    realmedia::AnalysedStream m_analysed; // of the last header read, as m_params

    std::unique_ptr<frmHisto> m_histo;
    QAction* m_inspect = nullptr;
    QAction* m_collection = nullptr;
    std::string m_decimalSeparator;
    bool m_busy = false;
    bool m_closing = false;

    std::chrono::milliseconds m_turnInterval{15};
    QElapsedTimer m_sinceTurn;
    int m_callsSinceCheck = 0;
    std::int32_t m_packetsRead = 0;
    std::int32_t m_packetCount = 0;
    std::int32_t m_packetsShown = 0;
};

} // namespace ui
