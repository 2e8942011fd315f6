// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/CollectionWindow.h"

#include "analysis/AnalysisFile.h"
#include "realmedia/Error.h"
#include "ui/Drops.h"
#include "ui/Openers.h"
#include "ui/collection/CollectionModel.h"
#include "ui/collection/CollectionRead.h"
#include "ui/common/CountText.h"
#include "ui/common/Records.h"
#include "ui/common/RepairDialog.h"
#include "ui/common/ViewDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace ui {

// Shows a folder's files in a table that fills while other threads read them: OpenFolder creates
// the reader and starts the timer, and at each tick TakeRows moves the finished rows into m_model.
// The table, Copy and Export work on m_filter, so they see the rows as filtered and sorted, while
// the damaged count and RepairDamaged go through the whole of m_model. An index from the table has
// to be mapped to the source before RowAt can take its row. m_read stays set from OpenFolder until
// TakeRows has seen the read finish, and m_cancelled makes TakeRows leave later rows out.
CollectionWindow::CollectionWindow(ViewDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("collection"));
    setWindowTitle(QStringLiteral("Korvane collection"));
    setAcceptDrops(true);
    CreateControls();
    CreateActions();
    // The rows come over in batches: a folder of thousands of files fills in without a stall.
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &CollectionWindow::TakeRows);
    QSettings settings;
    // restoreGeometry returns false when nothing usable was saved, as on a first start with an
    // empty value; only then does the fixed size apply.
    if (!restoreGeometry(settings.value(QStringLiteral("collection/geometry")).toByteArray())) {
        resize(1200, 640);
    }
}

// Defined here because the header only forward-declares CollectionRead, and unique_ptr needs the
// complete type to delete it. Destroying m_read stops its threads and waits for them.
CollectionWindow::~CollectionWindow() = default;

void CollectionWindow::CreateControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* bar = new QHBoxLayout;
    filterEdit = new QLineEdit(central);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterEdit->setPlaceholderText(QStringLiteral("Filter by name, codec, producer …"));
    filterEdit->setClearButtonEnabled(true);
    damagedOnly = new QCheckBox(QStringLiteral("&Damaged only"), central);
    damagedOnly->setObjectName(QStringLiteral("damagedOnly"));
    bar->addWidget(filterEdit, 1);
    bar->addWidget(damagedOnly);
    layout->addLayout(bar);

    m_model = new CollectionModel(this);
    m_filter = new CollectionFilter(this);
    // The filter sits between model and table, so the table's row numbers are the filter's and
    // differ from the model's once rows are sorted or hidden.
    m_filter->setSourceModel(m_model);
    table = new QTableView(central);
    table->setObjectName(QStringLiteral("table"));
    table->setModel(m_filter);
    table->setSortingEnabled(true);
    // Gives the table a defined first order, by name; a click on a column header changes it later.
    table->sortByColumn(CollectionModel::NameColumn, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(CollectionModel::NameColumn, 260);
    layout->addWidget(table, 1);
    setCentralWidget(central);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setMaximumWidth(240);
    // The bar and the Cancel button are visible only during a read: OpenFolder shows them and
    // TakeRows hides them again.
    progress->hide();
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->hide();
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(progress);
    statusBar()->addPermanentWidget(cancelButton);

    // The status line includes the number of rows shown, which changes with the filter, so the
    // counts are written again after each edit, as they are after the check box below.
    connect(filterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->SetText(text);
        ShowCounts();
    });
    connect(damagedOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_filter->SetDamagedOnly(on);
        ShowCounts();
    });
    connect(table, &QTableView::activated, this, &CollectionWindow::OpenChosen);
    connect(cancelButton, &QPushButton::clicked, this, &CollectionWindow::Cancel);
}

void CollectionWindow::CreateActions() {
    // The slot's type is left open so that one helper takes both member functions and lambdas.
    // Passing this as the context ends the connections with the window.
    const auto add = [this](QMenu* menu, const QString& text, QKeySequence keys, auto slot) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&Open folder…"), QKeySequence::Open, &CollectionWindow::ChooseFolder);
    add(file, QStringLiteral("&Inspect the chosen file"), QKeySequence(Qt::CTRL | Qt::Key_I),
        &CollectionWindow::OpenChosen);
    add(file, QStringLiteral("&Repair damaged…"), QKeySequence(Qt::CTRL | Qt::Key_R),
        &CollectionWindow::ChooseAndRepair);
    file->addSeparator();
    add(file, QStringLiteral("Export as CS&V…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { Export(false); });
    // Both exports share one method; the flag picks JSON lines or CSV.
    add(file, QStringLiteral("Export as &JSON lines…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { Export(true); });
    file->addSeparator();
    add(file, QStringLiteral("&Close"), QKeySequence::Close, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Copy"), QKeySequence::Copy, &CollectionWindow::Copy);
    add(edit, QStringLiteral("&Find…"), QKeySequence::Find, [this] {
        filterEdit->setFocus();
        filterEdit->selectAll();
    });
}

void CollectionWindow::OpenFolder(const std::string& folder) {
    // One read at a time: a second folder is ignored while the first is still being read. After a
    // cancel this holds until the reader's threads have ended.
    if (Busy()) {
        return;
    }
    m_folder = folder;
    // Trailing slashes go, but a lone "/" stays, since the loop stops at one character: "/films//"
    // becomes "/films" and "/" remains the root.
    while (m_folder.size() > 1 && m_folder.back() == '/') {
        m_folder.pop_back();
    }
    QSettings().setValue(QStringLiteral("collection/folder"), DisplayName(m_folder));
    setWindowTitle(DisplayName(BaseName(m_folder)) + QStringLiteral(" — Korvane collection"));
    // The old rows go before the new reader exists, so rows of two folders never stand in the
    // table together.
    m_model->Clear();
    m_cancelled = false;
    // A core is left to the windows, so that they answer at once however busy the reading is.
    m_read =
        std::make_unique<CollectionRead>(m_folder, std::max(1, QThread::idealThreadCount() - 1));
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, which fits while the number
    // of files is unknown. TakeRows sets the real range once the walk is done.
    progress->setRange(0, 0);
    progress->show();
    cancelButton->show();
    cancelButton->setEnabled(true);
    statusLabel->setText(QStringLiteral("Looking for files below %1 …").arg(DisplayName(m_folder)));
    m_timer.start();
}

void CollectionWindow::ChooseFolder() {
    const QString start = QSettings().value(QStringLiteral("collection/folder")).toString();
    const QString chosen =
        m_dialogs.ChooseFolder(this, QStringLiteral("Show the files below the folder"), start);
    if (!chosen.isEmpty()) {
        // The dialog gives text, while OpenFolder wants the bytes of the path, hence the
        // conversion.
        OpenFolder(PathOfName(chosen));
    }
}

bool CollectionWindow::Busy() const {
    // False as soon as the reader has finished, even if TakeRows has not yet collected its last
    // rows and released it.
    return m_read && !m_read->Finished();
}

// Only asks the reader to stop and returns at once, so the window does not freeze. The timer keeps
// running, and TakeRows tidies up when the threads are done; the button is disabled meanwhile
// because a second click would add nothing.
void CollectionWindow::Cancel() {
    if (Busy()) {
        m_cancelled = true;
        m_read->Stop();
        cancelButton->setEnabled(false);
    }
}

void CollectionWindow::TakeRows() {
    if (!m_read) {
        return;
    }
    // Asked before Take, and the order matters: rows added between the two calls are still taken
    // now or at the next tick. Asked afterwards, the reader could finish in between, and its last
    // rows would be lost with the reset below.
    const bool finished = m_read->Finished();
    if (!m_cancelled) {
        m_model->Append(m_read->Take());
    }
    const long long total = m_read->Total();
    if (total >= 0) {
        // The total is -1 during the walk, so the busy bar stays until then. An empty folder gives
        // 0, which is raised to 1, because a range of 0 to 0 would bring the busy bar back.
        progress->setRange(0, static_cast<int>(std::max(total, 1LL)));
        progress->setValue(static_cast<int>(m_model->rowCount()));
    }
    // Comes before the reset, so that the total is still the number of files the reader found and
    // not just the number of rows in the table.
    ShowCounts();
    if (finished) {
        m_timer.stop();
        // The reader is released before ReadEnded is emitted, so a slot on that signal finds
        // Busy() false and can open the next folder straight away.
        m_read.reset();
        progress->hide();
        cancelButton->hide();
        if (m_cancelled) {
            // Appended after ShowCounts, which has just rewritten the whole label.
            statusLabel->setText(statusLabel->text() + QStringLiteral(" — cancelled"));
        }
        Q_EMIT ReadEnded();
    }
}

void CollectionWindow::ShowCounts() {
    int damaged = 0;
    // Counts over the model and not the filter, so the damaged figure stays the same whatever text
    // is typed; only the last figure follows the filter.
    for (const CollectionRow& row : m_model->Rows()) {
        damaged += IsDamaged(row) ? 1 : 0;
    }
    // Without a reader the rows in the table are the total. With one, -1 means the walk is still
    // going on and is shown as "? files".
    const long long total = m_read ? m_read->Total() : m_model->rowCount();
    statusLabel->setText(
        QStringLiteral("%1 of %2 read, %3 damaged, %4 shown")
            .arg(m_model->rowCount())
            .arg(total < 0 ? QStringLiteral("? files") : CountText(total, "file", "files"))
            .arg(damaged)
            .arg(m_filter->rowCount()));
}

void CollectionWindow::OpenChosen() {
    const QModelIndex current = table->currentIndex();
    // There is no current index in an empty table or before a row is chosen; the call then does
    // nothing.
    if (current.isValid()) {
        OpenInspector(m_model->RowAt(m_filter->mapToSource(current).row()).path);
    }
}

void CollectionWindow::ChooseAndRepair() {
    const QString chosen = m_dialogs.ChooseFolder(
        this, QStringLiteral("Repair the damaged files into the folder"),
        QSettings().value(QStringLiteral("collection/repairFolder")).toString());
    if (!chosen.isEmpty()) {
        // Kept under its own key, so the folder for repairs and the folder last read do not
        // overwrite each other.
        QSettings().setValue(QStringLiteral("collection/repairFolder"), chosen);
        RepairDamaged(PathOfName(chosen));
    }
}

// Takes the damaged rows even when the filter hides them. Called during a read, it covers only the
// rows that have arrived so far.
void CollectionWindow::RepairDamaged(const std::string& folder) {
    std::vector<std::string> damaged;
    for (const CollectionRow& row : m_model->Rows()) {
        if (IsDamaged(row)) {
            damaged.push_back(row.path);
        }
    }
    if (damaged.empty()) {
        m_dialogs.Warn(this, windowTitle(), QStringLiteral("No file of the table is damaged."));
        return;
    }
    // Made at the first repair and then reused. The window is its parent and deletes it.
    if (m_repair == nullptr) {
        m_repair = new RepairDialog(this);
    }
    // Start replaces the file list and argument list that a running repair still relies on, so a
    // second one is not begun.
    if (m_repair->Running()) {
        return;
    }
    m_repair->Start(damaged, folder, QThread::idealThreadCount());
    m_repair->show();
}

void CollectionWindow::Export(bool json) {
    // The suggested name is the folder's own, placed inside it: for "/films/old" the CSV goes to
    // "/films/old/old.csv".
    const QString chosen = m_dialogs.ChooseSaveFile(
        this, json ? QStringLiteral("Export as JSON lines") : QStringLiteral("Export as CSV"),
        json ? QStringLiteral("JSON lines (*.jsonl *.json)") : QStringLiteral("CSV (*.csv)"),
        QDir(DisplayName(m_folder))
            .filePath(DisplayName(BaseName(m_folder)) +
                      (json ? QStringLiteral(".jsonl") : QStringLiteral(".csv"))));
    if (chosen.isEmpty()) {
        return;
    }
    // The rows as shown, in their order.
    std::string bytes;
    if (!json) {
        QStringList header;
        for (int column = 0; column < CollectionModel::Columns; ++column) {
            // The column titles come from the model, so the header row keeps to the same order and
            // number as the cells below.
            header << m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        bytes = header.join(QLatin1Char(',')).toStdString() + "\n";
    }
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        const int source = m_filter->mapToSource(m_filter->index(r, 0)).row();
        const CollectionRow& row = m_model->RowAt(source);
        if (json) {
            // The record is written as it was stored when the file was read, whatever columns the
            // table has; the filter decides only which rows appear and in what order.
            bytes += row.record;
            continue;
        }
        for (int column = 0; column < CollectionModel::Columns; ++column) {
            QString cell = m_model->index(source, column).data().toString();
            // A comma, quote or line break inside a cell would be taken for CSV structure, so such
            // a cell is put in quotes and its own quotes are doubled: a"b,c becomes "a""b,c".
            // Other cells stay bare.
            if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                cell.contains(QLatin1Char('\n'))) {
                cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                       QLatin1Char('"');
            }
            bytes += (column == 0 ? "" : ",") + cell.toStdString();
        }
        bytes += "\n";
    }
    try {
        // A failed write is reported as realmedia::Error and becomes a warning here, so that the
        // exception does not escape into Qt's event loop.
        analysis::WriteFileReplacing(PathOfName(chosen), bytes);
    } catch (const realmedia::Error& error) {
        m_dialogs.Warn(this, windowTitle(), QString::fromStdString(error.what()));
    }
}

void CollectionWindow::Copy() {
    QStringList lines;
    // selectedRows gives one index for each fully selected row, in the filter's numbering, so the
    // cells are read through m_filter without mapping.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        QStringList cells;
        for (int column = 0; column < CollectionModel::Columns; ++column) {
            cells << m_filter->index(index.row(), column).data().toString();
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // With nothing selected the clipboard keeps what it had. Otherwise tabs part the cells and
    // each row ends in a newline, which a spreadsheet takes as a table.
    if (!lines.isEmpty()) {
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
}

void CollectionWindow::closeEvent(QCloseEvent* event) {
    QSettings().setValue(QStringLiteral("collection/geometry"), saveGeometry());
    // Closing does not wait for the read: it is told to stop, and the timer collects its end while
    // the window is hidden.
    Cancel();
    event->accept();
}

void CollectionWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only if the drag was accepted here, so the same test for a usable path
    // stands in both handlers.
    if (!DroppedPath(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void CollectionWindow::dropEvent(QDropEvent* event) {
    const std::string path = DroppedPath(event->mimeData());
    if (path.empty()) {
        return;
    }
    event->acceptProposedAction();
    // A folder replaces the table, unless a read is still going on, and a single file goes to the
    // inspector without touching the table.
    if (IsFolder(path)) {
        OpenFolder(path);
    } else {
        OpenInspector(path);
    }
}

} // namespace ui
