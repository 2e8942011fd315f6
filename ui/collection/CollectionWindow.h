// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace ui {

class CollectionFilter;
class CollectionModel;
class CollectionRead;
class CopyDialog;
class Thumbnails;
class ViewDialogs;

// The collection view: a table of every RealMedia file below a folder, filled in as the files
// are read in parallel, sortable by every column and filtered by text and by verdict. A double
// click inspects a file; the damaged files are repaired into a folder in one go, and the chosen
// files or all of them are carried into Matroska copies.
class CollectionWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit CollectionWindow(ViewDialogs& dialogs, QWidget* parent = nullptr);
    ~CollectionWindow() override;

    // Reads every file below folder (bytes); the table fills in as they are done.
    void OpenFolder(const std::string& folder);
    // Asks for a folder, starting at the last one; false when none was chosen. A window that
    // shows no folder yet closes then.
    bool ChooseFolder();
    // Reads the folder again.
    void Reload();
    void Cancel();
    bool Busy() const;
    // Repairs the damaged files of the table into folder (bytes).
    void RepairDamaged(const std::string& folder);
    // Carries files (bytes) into Matroska copies in folder (bytes), each keeping its place below
    // the collection's folder.
    void Remux(const std::vector<std::string>& files, const std::string& folder);
    // The files shown, in their order; the chosen ones.
    std::vector<std::string> ShownFiles() const;
    std::vector<std::string> ChosenFiles() const;

    const std::string& Folder() const { return m_folder; }
    CollectionModel* Model() const { return m_model; }
    CopyDialog* RepairWindow() const { return m_repair; }
    CopyDialog* RemuxWindow() const { return m_remux; }
    Thumbnails* Pictures() const { return m_pictures; }

    QLineEdit* filterEdit = nullptr;
    QCheckBox* damagedOnly = nullptr;
    QTableView* table = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* summaryLabel = nullptr; // the files shown: count, hours, damaged, by codec

Q_SIGNALS:
    // Every file has been read, or the read was cancelled.
    void ReadEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void TakeRows();
    void ShowCounts();
    void OpenChosen();
    void ChooseAndRepair();
    void Export(bool json);
    void Copy();
    void CopyPaths();
    void RowMenu(const QPoint& at);
    void ColumnMenu(const QPoint& at);
    void OpenContainingFolder();
    void RepairChosen();
    // Asks for the folder of the Matroska copies and remuxes files into it.
    void ChooseAndRemux(const std::vector<std::string>& files);
    void CheckChosenAgain();
    // The chosen rows, as rows of the model.
    std::vector<int> ChosenRows() const;
    void StartRead(std::vector<std::string> files);
    // Rows are taller while the picture column is shown.
    void FitRowsToPictures();
    // Tells the pictures which files are in view, so that only theirs are made.
    void KeepPicturesInView();

    ViewDialogs& m_dialogs;
    std::string m_folder;
    std::unique_ptr<CollectionRead> m_read;
    QTimer m_timer;
    QTimer m_viewTimer; // the rows in view settle before the pictures follow them
    CollectionModel* m_model = nullptr;
    CollectionFilter* m_filter = nullptr;
    CopyDialog* m_repair = nullptr;
    CopyDialog* m_remux = nullptr;
    Thumbnails* m_pictures = nullptr;
    int m_rowHeight = 0; // without pictures
    bool m_cancelled = false;
    bool m_again = false; // the read under way checks chosen rows again
};

} // namespace ui
