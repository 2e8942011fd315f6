// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/CollectionWindow.h"

#include "analysis/AnalysisFile.h"
#include "realmedia/Error.h"
#include "report/Writers.h"
#include "ui/Drops.h"
#include "ui/Openers.h"
#include "ui/collection/CollectionModel.h"
#include "ui/collection/CollectionRead.h"
#include "ui/collection/Thumbnails.h"
#include "ui/common/CopyDialog.h"
#include "ui/common/CountText.h"
#include "ui/common/Records.h"
#include "ui/common/ViewDialogs.h"
#include "ui/common/WindowPlace.h"
#include "ui/inspector/FindingsModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace ui {

// Shows the files below one folder in a sortable, filtered table and starts the work on them:
// reading, checking again, repairing, remuxing and exporting. OpenFolder and CheckChosenAgain both
// go through StartRead, which sets up a CollectionRead on its own threads; a timer on the windows'
// thread then has TakeRows move the finished rows into the model until the read ends. One read
// runs at a time: m_read, m_cancelled and m_again describe it, and Busy guards its start. The
// table shows the filter's rows, so a row number from the view has to be mapped to the source
// before the model is asked for it.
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
    PlaceWindow(*this, settings.value(QStringLiteral("collection/geometry")).toByteArray(),
                QSize(1200, 640));
    // restoreState returns false when nothing usable was saved, as on a first start, and only then
    // is the default order set. A saved order is left as the user arranged it.
    if (!table->horizontalHeader()->restoreState(
            settings.value(QStringLiteral("collection/columns")).toByteArray())) {
        // The picture comes first, where the eye looks for it.
        table->horizontalHeader()->moveSection(
            table->horizontalHeader()->visualIndex(CollectionModel::PictureColumn), 0);
    }
    // Has to follow restoreState, which may have hidden or shown the picture column that decides
    // the row height.
    FitRowsToPictures();
}

// Defined here because the header only declares CollectionRead, and unique_ptr needs the whole
// type to delete it. Deleting a read that still runs waits for its threads.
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
    m_pictures = new Thumbnails(Thumbnails::DefaultCacheFolder(), 2, this);
    m_model->SetPictures(m_pictures);
    m_filter = new CollectionFilter(this);
    // The view sits on the filter and the filter on the model: sorting and filtering change only
    // the filter's rows, while the model's row numbers stay as they are.
    m_filter->setSourceModel(m_model);
    table = new QTableView(central);
    table->setObjectName(QStringLiteral("table"));
    table->setModel(m_filter);
    table->setSortingEnabled(true);
    table->sortByColumn(CollectionModel::NameColumn, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(CollectionModel::NameColumn, 260);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    table->horizontalHeader()->setSectionsMovable(true);
    // Every header whole: the columns are at least as wide as their titles.
    table->horizontalHeader()->setResizeContentsPrecision(0);
    // Only widens: the 260 set for the name above survives unless its title needs more.
    for (int column = 0; column < CollectionModel::Columns; ++column) {
        table->setColumnWidth(column, std::max(table->columnWidth(column),
                                               table->horizontalHeader()->sectionSizeHint(column)));
    }
    // Set after the loop, so that this width wins over the title's. The product comes before the
    // division to keep the integer arithmetic exact: a height of 90 would give 160 + 8 = 168,
    // where 16 / 9 taken first would give 1.
    table->setColumnWidth(CollectionModel::PictureColumn, Thumbnails::kHeight * 16 / 9 + 8);
    // Kept before FitRowsToPictures first changes the default, since it is the height to go back
    // to when the picture column is hidden.
    m_rowHeight = table->verticalHeader()->defaultSectionSize();
    // The pictures follow the rows in view once they settle: scrolled, sorted, filtered.
    m_viewTimer.setSingleShot(true);
    m_viewTimer.setInterval(100);
    connect(&m_viewTimer, &QTimer::timeout, this, &CollectionWindow::KeepPicturesInView);
    // Starting a running timer begins its 100 ms anew, so a long scroll leads to one call after
    // its last movement and not to one for each step.
    const auto viewMoved = [this] { m_viewTimer.start(); };
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, viewMoved);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, viewMoved);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, viewMoved);
    connect(m_filter, &QAbstractItemModel::modelReset, this, viewMoved);
    layout->addWidget(table, 1);
    summaryLabel = new QLabel(central);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summaryLabel);
    setCentralWidget(central);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setMaximumWidth(240);
    progress->hide();
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->hide();
    // Esc cancels the read under way, as the button does.
    cancelButton->setToolTip(QStringLiteral("Esc"));
    // The shortcut stays active all the time; Cancel does nothing when no read is under way.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &CollectionWindow::Cancel);
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(progress);
    statusBar()->addPermanentWidget(cancelButton);

    // The filter is set before the counts are made, because the shown count and the summary are
    // taken from the filter's rows.
    connect(filterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->SetText(text);
        ShowCounts();
    });
    connect(damagedOnly, &QCheckBox::toggled, this, [this](bool on) {
        m_filter->SetDamagedOnly(on);
        ShowCounts();
    });
    connect(table, &QTableView::activated, this, &CollectionWindow::OpenChosen);
    connect(table, &QWidget::customContextMenuRequested, this, &CollectionWindow::RowMenu);
    connect(table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &CollectionWindow::ColumnMenu);
    connect(cancelButton, &QPushButton::clicked, this, &CollectionWindow::Cancel);
}

void CollectionWindow::CreateActions() {
    // The slot is a template parameter so that both member functions and lambdas fit. With this as
    // the context object, the connection ends with the window.
    const auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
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
    // The list is made when the action is triggered, so it follows the filter and order of that
    // moment.
    add(file, QStringLiteral("Re&mux the files shown into Matroska…"),
        QKeySequence(Qt::CTRL | Qt::Key_M), [this] { ChooseAndRemux(ShownFiles()); });
    add(file, QStringLiteral("Remux the c&hosen files into Matroska…"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), [this] { ChooseAndRemux(ChosenFiles()); });
    add(file, QStringLiteral("Read the folder &again"), QKeySequence::Refresh,
        &CollectionWindow::Reload);
    file->addSeparator();
    add(file, QStringLiteral("Export as CS&V…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { Export(false); });
    add(file, QStringLiteral("Export as &JSON lines…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { Export(true); });
    file->addSeparator();
    add(file, QStringLiteral("&Close"), QKeySequence::Close, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Copy"), QKeySequence::Copy, &CollectionWindow::Copy);
    add(edit, QStringLiteral("Copy the &path"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        &CollectionWindow::CopyPaths);
    add(edit, QStringLiteral("&Find…"), QKeySequence::Find, [this] {
        filterEdit->setFocus();
        filterEdit->selectAll();
    });
}

// Ignored while a read is under way: the folder, the table and the title then stay those of the
// running read. To change folders earlier, Cancel has to be called and the read's end awaited.
void CollectionWindow::OpenFolder(const std::string& folder) {
    if (Busy()) {
        return;
    }
    m_folder = folder;
    // Trailing slashes go, but a lone one stays: "/media/old//" becomes "/media/old" and "/"
    // remains the root.
    while (m_folder.size() > 1 && m_folder.back() == '/') {
        m_folder.pop_back();
    }
    QSettings().setValue(QStringLiteral("collection/folder"), DisplayName(m_folder));
    setWindowTitle(DisplayName(BaseName(m_folder)) + QStringLiteral(" — Korvane collection"));
    // The table is emptied before the read starts, because the rows of a folder read are appended
    // without looking for rows already there.
    m_model->Clear();
    m_pictures->Forget(); // the files may have changed since
    StartRead({});
}

// An empty list means the whole folder, any other list just those files. The number of readers is
// at least one: of 8 threads 7 are used, and of a single one still 1, where the subtraction alone
// would give 0.
void CollectionWindow::StartRead(std::vector<std::string> files) {
    m_cancelled = false;
    // Has to be noted before files is moved into the reader below, after which its content can't
    // be relied on.
    m_again = !files.empty();
    // A core is left to the windows, so that they answer at once however busy the reading is.
    m_read = std::make_unique<CollectionRead>(
        m_folder, std::max(1, QThread::idealThreadCount() - 1), std::move(files));
    // A range of 0 to 0 makes the bar show activity without a share. TakeRows sets a real range
    // once files are found; a check of chosen rows keeps this form to its end.
    progress->setRange(0, 0);
    progress->show();
    cancelButton->show();
    cancelButton->setEnabled(true);
    statusLabel->setText(QStringLiteral("Looking for files below %1 …").arg(DisplayName(m_folder)));
    // From here on TakeRows is called every 250 ms, until it stops the timer itself when the read
    // is finished.
    m_timer.start();
}

void CollectionWindow::Reload() {
    if (!m_folder.empty()) {
        // The argument is a reference to m_folder itself. That works because OpenFolder assigns it
        // first, which changes nothing, and then uses only the member.
        OpenFolder(m_folder);
    }
}

bool CollectionWindow::ChooseFolder() {
    const QString start = QSettings().value(QStringLiteral("collection/folder")).toString();
    const QString chosen =
        m_dialogs.ChooseFolder(this, QStringLiteral("Show the files below the folder"), start);
    if (chosen.isEmpty()) {
        // Closes only if no folder was ever opened. A window that already has a table stays as it
        // is when the dialog is cancelled.
        if (m_folder.empty() && !Busy()) {
            close(); // an empty window is of no use
        }
        return false;
    }
    OpenFolder(PathOfName(chosen));
    return true;
}

// Turns false as soon as the readers are finished, which can be up to one timer tick before
// TakeRows fetches the last rows and resets m_read. A set m_read alone therefore doesn't mean that
// a read is running.
bool CollectionWindow::Busy() const {
    return m_read && !m_read->Finished();
}

// Only asks the read to stop and returns. Busy stays true until the readers have ended, and the
// next TakeRows after that cleans up and emits ReadEnded. The button is off until StartRead
// enables it again.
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
    // Asked before Take, not after: if the read ends between the two calls, finished is still
    // false here, and another tick fetches the last rows. Asked afterwards, rows added in between
    // would be lost with m_read.
    const bool finished = m_read->Finished();
    // After a cancel the rows not yet taken are left in the reader and go with it; those already
    // in the table stay.
    if (!m_cancelled) {
        std::vector<CollectionRow> rows = m_read->Take();
        // In a check of chosen rows each result takes the place of its old row. A row for which
        // Replace returns false is appended below, so that its result isn't dropped.
        if (m_again) {
            std::vector<CollectionRow> added;
            for (CollectionRow& row : rows) {
                if (!m_model->Replace(row)) {
                    added.push_back(std::move(row));
                }
            }
            rows = std::move(added);
        }
        m_model->Append(std::move(rows));
    }
    if (!m_again) {
        // Total is -1 until the folder walk is done, so the files found so far serve as the end of
        // the bar. With 40 rows read and 100 files found it stands at 40 of 100, and it may fall
        // back when the walk finds more.
        const long long total = m_read->Total();
        const long long found = total >= 0 ? total : m_read->Found();
        if (found > 0) {
            // The bar takes int, so the 64-bit count is capped at 1 << 30 before the cast.
            progress->setRange(0, static_cast<int>(std::min<long long>(found, 1 << 30)));
            progress->setValue(static_cast<int>(std::min<long long>(m_model->rowCount(), found)));
        }
    }
    ShowCounts();
    if (finished) {
        m_timer.stop();
        // Reset before the ShowCounts below, which then takes its totals from the table and no
        // longer from the read.
        m_read.reset();
        m_again = false;
        progress->hide();
        cancelButton->hide();
        ShowCounts();
        if (m_cancelled) {
            // Added after ShowCounts, which writes the whole label anew and would wipe it out.
            statusLabel->setText(statusLabel->text() + QStringLiteral(" — cancelled"));
        }
        // Comes last, when m_read is gone and Busy is false, so that a receiver can start the next
        // read straight away.
        Q_EMIT ReadEnded();
    }
}

// Fills two labels from two sets of rows: the status counts damage over the whole model, the
// summary adds up only what the filter lets through. Both are counted afresh on each call, so
// nothing has to be kept in step when rows are replaced.
void CollectionWindow::ShowCounts() {
    int damaged = 0;
    for (const CollectionRow& row : m_model->Rows()) {
        damaged += IsDamaged(row) ? 1 : 0;
    }
    // In a check of chosen rows the read knows only those few files, so the table's own row count
    // is used as the total. The same holds when no read exists.
    const long long total = m_read && !m_again ? m_read->Total() : m_model->rowCount();
    const long long found = m_read && !m_again ? m_read->Found() : m_model->rowCount();
    // A total below 0 means that the walk still goes on, and the count is given as a lower bound,
    // such as "120+ files".
    statusLabel->setText(QStringLiteral("%1 of %2 read, %3 damaged, %4 shown")
                             .arg(m_model->rowCount())
                             .arg(total < 0 ? QStringLiteral("%1+ files").arg(found)
                                            : CountText(total, "file", "files"))
                             .arg(damaged)
                             .arg(m_filter->rowCount()));
    // What korvane-report --summarize says of the files shown.
    std::int64_t durationMs = 0;
    std::int64_t bytes = 0;
    int shownDamaged = 0;
    std::map<QString, int> codecs;
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        const CollectionRow& row =
            m_model->RowAt(m_filter->mapToSource(m_filter->index(r, 0)).row());
        // A missing or negative duration counts as 0, so one odd file can't reduce the sum of the
        // others.
        durationMs += std::max<std::int64_t>(row.durationMs.value_or(0), 0);
        bytes += row.size.value_or(0);
        shownDamaged += IsDamaged(row) ? 1 : 0;
        // Files without a codec name count as files but not here, so the numbers by codec may add
        // up to less than the files shown.
        if (!row.codec.isEmpty()) {
            ++codecs[row.codec];
        }
    }
    QStringList byCodec;
    for (const auto& [codec, count] : codecs) {
        byCodec << QStringLiteral("%1 %2").arg(codec).arg(count);
    }
    // The last four characters of the clock text are cut off. QString::chopped needs a string at
    // least that long, so a change to the format of ClockText has to be matched here.
    summaryLabel->setText(
        QStringLiteral("Shown: %1, %2 of playing time, %3, %4 damaged; video codecs: %5")
            .arg(CountText(m_filter->rowCount(), "file", "files"))
            .arg(ClockText(durationMs).chopped(4))
            .arg(SizeText(bytes))
            .arg(shownDamaged)
            .arg(byCodec.isEmpty() ? QStringLiteral("none") : byCodec.join(QStringLiteral(", "))));
}

// Returns model rows, not view rows, ready for RowAt. They hold only as long as the model isn't
// changed, so callers use them at once or copy the paths out.
std::vector<int> CollectionWindow::ChosenRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        rows.push_back(m_filter->mapToSource(index).row());
    }
    // With no row selected, the row with the keyboard focus stands in for the selection.
    if (rows.empty() && table->currentIndex().isValid()) {
        rows.push_back(m_filter->mapToSource(table->currentIndex()).row());
    }
    return rows;
}

void CollectionWindow::RowMenu(const QPoint& at) {
    const QModelIndex index = table->indexAt(at);
    if (!index.isValid()) {
        return;
    }
    // A click on a selected row keeps the selection, so the menu acts on all of it; a click
    // elsewhere first makes that row the only selected and current one.
    if (!table->selectionModel()->isRowSelected(index.row(), {})) {
        table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Inspect"), this, &CollectionWindow::OpenChosen);
    menu.addAction(QStringLiteral("Open the containing &folder"), this,
                   &CollectionWindow::OpenContainingFolder);
    menu.addAction(QStringLiteral("Copy the &path"), this, &CollectionWindow::CopyPaths);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Repair…"), this, &CollectionWindow::RepairChosen);
    menu.addAction(QStringLiteral("Re&mux into Matroska…"), this,
                   [this] { ChooseAndRemux(ChosenFiles()); });
    QAction* again =
        menu.addAction(QStringLiteral("&Check again"), this, &CollectionWindow::CheckChosenAgain);
    // Set once as the menu opens. A read may still start or end while it is open, so
    // CheckChosenAgain asks Busy itself.
    again->setEnabled(!Busy());
    // exec runs its own event loop, in which TakeRows can go on adding rows. The actions therefore
    // look up the chosen rows when triggered instead of holding the index from above. The position
    // is relative to the viewport, not to the table with its header.
    menu.exec(table->viewport()->mapToGlobal(at));
}

void CollectionWindow::ColumnMenu(const QPoint& at) {
    QHeaderView* header = table->horizontalHeader();
    QMenu menu(this);
    for (int column = 0; column < CollectionModel::Columns; ++column) {
        QAction* action = menu.addAction(CollectionModel::Header(column));
        action->setCheckable(true);
        // Set before toggled is connected, so that filling the menu doesn't itself hide columns or
        // write settings.
        action->setChecked(!header->isSectionHidden(column));
        // The name stays: a table without it tells nothing.
        action->setEnabled(column != CollectionModel::NameColumn);
        // The change is stored at once as well as on closing. The row height is fitted again
        // because the column may be the one with the pictures.
        connect(action, &QAction::toggled, this, [this, header, column](bool shown) {
            header->setSectionHidden(column, !shown);
            FitRowsToPictures();
            QSettings().setValue(QStringLiteral("collection/columns"), header->saveState());
        });
    }
    menu.exec(header->mapToGlobal(at));
}

void CollectionWindow::FitRowsToPictures() {
    const bool pictures =
        !table->horizontalHeader()->isSectionHidden(CollectionModel::PictureColumn);
    table->verticalHeader()->setDefaultSectionSize(pictures ? Thumbnails::kHeight + 6
                                                            : m_rowHeight);
}

void CollectionWindow::KeepPicturesInView() {
    std::vector<std::string> shown;
    // rowAt gives -1 when no row lies at that height. An empty table thus skips the loop and hands
    // an empty list to KeepOnly.
    const int first = table->rowAt(0);
    if (first >= 0) {
        int last = table->rowAt(table->viewport()->height() - 1);
        // The rows end above the lower edge, so the last one of the filter is taken. With 5 rows
        // in a view that has room for 12, rowAt gives -1 and last becomes 4.
        if (last < 0) {
            last = m_filter->rowCount() - 1;
        }
        for (int r = first; r <= last; ++r) {
            shown.push_back(
                m_model->RowAt(m_filter->mapToSource(m_filter->index(r, 0)).row()).path);
        }
    }
    m_pictures->KeepOnly(shown);
}

void CollectionWindow::OpenContainingFolder() {
    for (const int row : ChosenRows()) {
        const QString folder = QFileInfo(DisplayName(m_model->RowAt(row).path)).absolutePath();
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        return; // one folder: a selection of hundreds opens no hundreds of windows
    }
}

void CollectionWindow::CopyPaths() {
    QStringList paths;
    for (const int row : ChosenRows()) {
        paths << DisplayName(m_model->RowAt(row).path);
    }
    // With nothing chosen the clipboard keeps what it held.
    if (!paths.isEmpty()) {
        QApplication::clipboard()->setText(paths.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
}

std::vector<std::string> CollectionWindow::ChosenFiles() const {
    std::vector<std::string> files;
    for (const int row : ChosenRows()) {
        files.push_back(m_model->RowAt(row).path);
    }
    return files;
}

// Goes through the filter's rows, which gives the order and choice seen in the table. The paths
// are copied, so the list stays valid when rows change later.
std::vector<std::string> CollectionWindow::ShownFiles() const {
    std::vector<std::string> files;
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        files.push_back(m_model->RowAt(m_filter->mapToSource(m_filter->index(r, 0)).row()).path);
    }
    return files;
}

void CollectionWindow::RepairChosen() {
    // Taken before the folder is asked for, so the files are those chosen when the command was
    // given. Their verdict isn't looked at, unlike in RepairDamaged.
    const std::vector<std::string> files = ChosenFiles();
    if (files.empty()) {
        return;
    }
    const QString chosen = m_dialogs.ChooseFolder(
        this, QStringLiteral("Repair into the folder"),
        QSettings().value(QStringLiteral("collection/repairFolder")).toString());
    if (chosen.isEmpty()) {
        return;
    }
    QSettings().setValue(QStringLiteral("collection/repairFolder"), chosen);
    // Made on first use and then kept for later repairs; as a child of the window it is deleted
    // with it. RepairDamaged uses the same dialog, so a second repair is turned away while one
    // runs.
    if (m_repair == nullptr) {
        m_repair = new CopyDialog(CopyKind::Repair, this);
    }
    if (m_repair->Running()) {
        return;
    }
    m_repair->Start(files, PathOfName(chosen), QThread::idealThreadCount(), m_folder);
    m_repair->show();
}

void CollectionWindow::ChooseAndRemux(const std::vector<std::string>& files) {
    if (files.empty()) {
        m_dialogs.Warn(this, windowTitle(), QStringLiteral("No file to remux."));
        return;
    }
    const QString chosen = m_dialogs.ChooseFolder(
        this, QStringLiteral("Remux into Matroska copies in the folder"),
        QSettings().value(QStringLiteral("collection/remuxFolder")).toString());
    if (!chosen.isEmpty()) {
        QSettings().setValue(QStringLiteral("collection/remuxFolder"), chosen);
        Remux(files, PathOfName(chosen));
    }
}

void CollectionWindow::Remux(const std::vector<std::string>& files, const std::string& folder) {
    // A dialog apart from the one for repairs: a remux and a repair can run side by side, but not
    // two remuxes.
    if (m_remux == nullptr) {
        m_remux = new CopyDialog(CopyKind::Remux, this);
    }
    if (m_remux->Running() || files.empty()) {
        return;
    }
    // The copies keep the files' places below the folder, as korvane-report --remux DIR FOLDER
    // puts them.
    m_remux->Start(files, folder, QThread::idealThreadCount(), m_folder);
    m_remux->show();
}

void CollectionWindow::CheckChosenAgain() {
    if (Busy()) {
        return;
    }
    std::vector<std::string> files = ChosenFiles();
    // An empty list must not reach StartRead, which would take it for the whole folder and append
    // every file to a table that hasn't been cleared.
    if (!files.empty()) {
        StartRead(std::move(files));
    }
}

// Opens the current row alone, however many are selected.
void CollectionWindow::OpenChosen() {
    const QModelIndex current = table->currentIndex();
    if (current.isValid()) {
        OpenInspector(m_model->RowAt(m_filter->mapToSource(current).row()).path);
    }
}

void CollectionWindow::ChooseAndRepair() {
    const QString chosen = m_dialogs.ChooseFolder(
        this, QStringLiteral("Repair the damaged files into the folder"),
        QSettings().value(QStringLiteral("collection/repairFolder")).toString());
    if (!chosen.isEmpty()) {
        QSettings().setValue(QStringLiteral("collection/repairFolder"), chosen);
        RepairDamaged(PathOfName(chosen));
    }
}

void CollectionWindow::RepairDamaged(const std::string& folder) {
    std::vector<std::string> damaged;
    // Goes through the model and not the filter, so damaged files hidden by the filter are
    // repaired too.
    for (const CollectionRow& row : m_model->Rows()) {
        if (IsDamaged(row)) {
            damaged.push_back(row.path);
        }
    }
    if (damaged.empty()) {
        m_dialogs.Warn(this, windowTitle(), QStringLiteral("No file of the table is damaged."));
        return;
    }
    if (m_repair == nullptr) {
        m_repair = new CopyDialog(CopyKind::Repair, this);
    }
    if (m_repair->Running()) {
        return;
    }
    // The copies keep the files' places below the folder, as korvane-report --repair DIR FOLDER
    // puts them.
    m_repair->Start(damaged, folder, QThread::idealThreadCount(), m_folder);
    m_repair->show();
}

void CollectionWindow::Export(bool json) {
    const QString chosen = m_dialogs.ChooseSaveFile(
        this, json ? QStringLiteral("Export as JSON lines") : QStringLiteral("Export as CSV"),
        json ? QStringLiteral("JSON lines (*.jsonl *.json)") : QStringLiteral("CSV (*.csv)"),
        QDir(DisplayName(m_folder))
            .filePath(DisplayName(BaseName(m_folder)) +
                      (json ? QStringLiteral(".jsonl") : QStringLiteral(".csv"))));
    if (chosen.isEmpty()) {
        return;
    }
    // The rows as shown, in their order: numbers in the units of the headers, the name as the
    // JSON records write it, and its bytes in base64 when they are no UTF-8.
    std::string bytes;
    // Only CSV gets a header line. Its 15 titles and the 15 fields joined below have to stay in
    // the same order.
    if (!json) {
        bytes = "File,File bytes (base64),Size (bytes),Duration (s),Video codec,Frame width,"
                "Frame height,Announced kbit/s,Measured kbit/s,Peak kbit/s,GOP (s),Verdict,"
                "Findings,Producer,Error\n";
    }
    // A missing value gives an empty field, which keeps it apart from a real 0. The scale turns
    // the stored unit into that of the header: 83500 ms over 1000 with 3 decimals gives "83.500".
    // QString::number writes a point in every locale, so no comma can split the field.
    const auto number = [](const auto& value, double scale, int decimals) {
        return value ? QString::number(static_cast<double>(*value) / scale, 'f', decimals)
                           .toStdString()
                     : std::string();
    };
    const auto text = [](const QString& value) { return report::CsvField(value.toStdString()); };
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        const int source = m_filter->mapToSource(m_filter->index(r, 0)).row();
        const CollectionRow& row = m_model->RowAt(source);
        if (json) {
            // The record is added as it stands with nothing between two of them, so each has to
            // bring its own line end.
            bytes += row.record;
            continue;
        }
        const QByteArray pathBytes = QByteArray::fromStdString(row.path);
        // True when the written name turns back into exactly the bytes of the path; the second
        // field then stays empty. Otherwise the name alone wouldn't lead back to the file, and the
        // bytes follow in base64.
        const bool utf8 = RecordName(row.path).toUtf8() == pathBytes;
        bytes += text(RecordName(row.path)) + "," +
                 (utf8 ? std::string() : pathBytes.toBase64().toStdString()) + "," +
                 number(row.size, 1, 0) + "," + number(row.durationMs, 1000, 3) + "," +
                 text(row.codec) + "," + number(row.frameWidth, 1, 0) + "," +
                 number(row.frameHeight, 1, 0) + "," + number(row.announced, 1000, 3) + "," +
                 number(row.measured, 1000, 3) + "," + number(row.peak, 1000, 3) + "," +
                 number(row.gopMs, 1000, 3) + "," + text(VerdictText(row)) + "," +
                 number(row.findings, 1, 0) + "," + text(row.producer) + "," + text(row.error) +
                 "\n";
    }
    // The whole text is built before the file is touched. A failure reported as realmedia::Error
    // becomes a warning; exceptions of other types are not caught here.
    try {
        analysis::WriteFileReplacing(PathOfName(chosen), bytes);
    } catch (const realmedia::Error& error) {
        m_dialogs.Warn(this, windowTitle(), QString::fromStdString(error.what()));
    }
}

void CollectionWindow::Copy() {
    QStringList lines;
    // Takes selected rows only, without the fallback to the current row that ChosenRows has. The
    // index is one of the filter, so its row is used unmapped.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        QStringList cells;
        // Runs in the model's column order and includes hidden columns, so the copied layout
        // doesn't depend on how the user arranged the header.
        for (int column = 0; column < CollectionModel::Columns; ++column) {
            cells << m_filter->index(index.row(), column).data().toString();
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!lines.isEmpty()) {
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
}

void CollectionWindow::closeEvent(QCloseEvent* event) {
    QSettings().setValue(QStringLiteral("collection/geometry"), saveGeometry());
    QSettings().setValue(QStringLiteral("collection/columns"),
                         table->horizontalHeader()->saveState());
    // Only asks the read to stop, so closing isn't held up; the wait for the threads comes when
    // m_read is destroyed.
    Cancel();
    event->accept();
}

void CollectionWindow::dragEnterEvent(QDragEnterEvent* event) {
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
    // A folder replaces the table, and is ignored by OpenFolder while a read runs. Any other path
    // opens in an inspector, which works during a read as well.
    if (IsFolder(path)) {
        OpenFolder(path);
    } else {
        OpenInspector(path);
    }
}

} // namespace ui
