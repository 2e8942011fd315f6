// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/inspector/InspectorWindow.h"

#include "analysis/AnalysisFile.h"
#include "frames/BufferModel.h"
#include "realmedia/Checked.h"
#include "realmedia/Error.h"
#include "report/Modes.h"
#include "ui/Drops.h"
#include "ui/Openers.h"
#include "ui/common/CopyDialog.h"
#include "ui/common/CountText.h"
#include "ui/common/Records.h"
#include "ui/common/ViewDialogs.h"
#include "ui/common/WindowPlace.h"
#include "ui/inspector/FindingsModel.h"
#include "ui/inspector/PlotView.h"
#include "ui/inspector/ThumbnailStrip.h"

#include "frames/PictureType.h"
#include "integrity/Codes.h"
#include "realmedia/ClockText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <map>

namespace ui {

namespace {

// Runs a window that reads one media file on a worker thread and shows its verdict, plot,
// findings, header, buffer figures and a comparison with a second file. Open() and Compare() both
// go through StartRead(), and ReadDone() stores the result as m_file or m_other before redrawing.
// RunView() computes plots at once or on a worker, and a generation counter drops results that
// come too late. A decode runs through m_decode, whose records are added to the findings when it
// ends. Workers get copies or shared pointers, and widgets are touched on the window's thread.
const QString kPictureFilter = QStringLiteral("PNG picture (*.png);;SVG picture (*.svg)");
// The link box's choice of the file's own announced maximum bitrate.
const QString kFileLink = QStringLiteral("file's rate");

QString ValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // toInteger() gives 0 for a number with a fraction, so the comparison tells the two kinds
        // apart: 64.0 prints as "64", while 29.97 differs from 0 and prints with up to ten digits.
        // Whole numbers thus never appear in exponent form.
        return value.toDouble() == static_cast<double>(value.toInteger())
                   ? QString::number(value.toInteger())
                   : QString::number(value.toDouble(), 'g', 10);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Null:
        return QStringLiteral("(none)");
    default:
        return {};
    }
}

// What a member holds below it, kept in its item until the item is first opened: a header
// may list a thousand streams of 64 substreams each, and a tree of all their fields at once
// would take hundreds of megabytes.
constexpr int kUnfilledRole = Qt::UserRole + 1;

// A member and what it holds, below parent: its own line now, its members when it is opened.
void AddJson(QTreeWidgetItem* parent, const QString& name, const QJsonValue& value) {
    auto* item = new QTreeWidgetItem(parent, {name, ValueText(value)});
    if (value.isArray()) {
        item->setText(1, CountText(value.toArray().size(), "item", "items"));
    }
    // Empty objects and arrays keep nothing back and show no arrow, since there would be nothing
    // to open.
    if ((value.isObject() && !value.toObject().isEmpty()) ||
        (value.isArray() && !value.toArray().isEmpty())) {
        item->setData(0, kUnfilledRole, QVariant::fromValue(value));
        // The item has no children yet, so without a forced arrow the user could not open it, and
        // the expansion that calls FillJson() would never come.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

// The members of an item that holds an object or an array, the first time it is opened.
void FillJson(QTreeWidgetItem* item) {
    const QVariant kept = item->data(0, kUnfilledRole);
    if (!kept.isValid()) {
        return;
    }
    const QJsonValue value = kept.value<QJsonValue>();
    // Clearing the kept value makes a second opening return early instead of adding the members
    // twice, and releases the item's hold on the JSON. The local copy above still carries it
    // through the rest of the function.
    item->setData(0, kUnfilledRole, QVariant());
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // AddJson() keeps back whatever this member holds in turn, so each opening adds one
            // level of the tree.
            AddJson(item, it.key(), it.value());
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype k = 0; k < array.size(); ++k) {
            AddJson(item, QStringLiteral("[%1]").arg(k), array.at(k));
        }
    }
}

QString VerdictText(const ViewedFile& file) {
    // An error text wins over a report. With neither, the text is empty.
    if (!file.checkError.empty()) {
        return QStringLiteral("Cannot be checked: ") + QString::fromStdString(file.checkError);
    }
    if (!file.check) {
        return {};
    }
    const integrity::CheckReport& check = *file.check;
    const std::string_view name = integrity::VerdictName(check.verdict);
    return QStringLiteral("Verdict: %1 — %2, %3 of %4 found, %5")
        .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())))
        .arg(CountText(static_cast<qint64>(check.findings.size()), "finding", "findings"))
        .arg(check.packetsFound)
        .arg(CountText(check.packetsDeclared, "packet", "packets"))
        .arg(QString::fromStdString(integrity::PlaysText(check)));
}

QString VerdictColour(const ViewedFile& file) {
    // A file without a report, or with a check error, is coloured like a damaged one, so a verdict
    // that could not be reached does not look like a good one.
    if (!file.check || !file.checkError.empty()) {
        return QStringLiteral("#b71c1c");
    }
    switch (file.check->verdict) {
    case integrity::Verdict::Damaged:
        return QStringLiteral("#b71c1c");
    case integrity::Verdict::Warnings:
        return QStringLiteral("#9a5b00");
    case integrity::Verdict::Ok:
        break;
    }
    return QStringLiteral("#2e7d32");
}

} // namespace

InspectorWindow::InspectorWindow(ViewDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("inspector"));
    setWindowTitle(QStringLiteral("Korvane inspector"));
    setAcceptDrops(true);
    CreateControls();
    CreateActions();
    // Connected once, before a future is set. Every later setFuture() on the same watcher ends in
    // ReadDone() too.
    connect(&m_watcher, &QFutureWatcher<std::shared_ptr<ViewedFile>>::finished, this,
            &InspectorWindow::ReadDone);
    connect(&m_export, &QFutureWatcher<ExportEnd>::finished, this, [this] {
        progress->hide();
        cancelButton->hide();
        // A cancelled future may hold no result, and calling result() on it would then be invalid,
        // so cancellation is tested first.
        if (m_export.isCanceled()) {
            statusLabel->setText(QStringLiteral("Export cancelled"));
            return;
        }
        const ExportEnd end = m_export.result();
        // There are three outcomes. Nothing written clears the status and the warning below gives
        // the reason; written without a message is a full export; written with a message means the
        // records stop at damage, and the warning tells where.
        statusLabel->setText(!end.written            ? QString()
                             : end.message.isEmpty() ? QStringLiteral("Exported")
                                                     : QStringLiteral("Exported up to the damage"));
        if (!end.message.isEmpty()) {
            Warn(end.message);
        }
    });
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, &InspectorWindow::ShowProgress);
    PlaceWindow(*this, QSettings().value(QStringLiteral("inspector/geometry")).toByteArray(),
                QSize(1100, 760));
}

InspectorWindow::~InspectorWindow() {
    // The flag asks a running read to stop early, so that the wait below is short. Jobs started by
    // RunView() are not waited for: they hold their own reference to the file, and their watchers
    // are children of this window, so a late result has nobody to deliver it.
    if (m_stop) {
        m_stop->store(1);
    }
    m_watcher.waitForFinished();
    m_export.waitForFinished();
}

void InspectorWindow::CreateControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* bar = new QHBoxLayout;
    auto* streamLabel = new QLabel(QStringLiteral("&Stream:"), central);
    streamBox = new QComboBox(central);
    streamBox->setObjectName(QStringLiteral("streamBox"));
    streamBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    streamLabel->setBuddy(streamBox);
    auto* windowLabel = new QLabel(QStringLiteral("&Window:"), central);
    windowBox = new QSpinBox(central);
    windowBox->setObjectName(QStringLiteral("windowBox"));
    windowBox->setRange(1, 32);
    windowBox->setSuffix(QStringLiteral(" s"));
    windowLabel->setBuddy(windowBox);
    auto* viewLabel = new QLabel(QStringLiteral("S&how:"), central);
    viewBox = new QComboBox(central);
    viewBox->setObjectName(QStringLiteral("viewBox"));
    // The order matters: ShowChoice(), ShowPoint() and ShowBufferView() test the index, 0 for the
    // bars, 1 for frames, 2 for GOPs and 3 for the buffer. An entry put in between would shift
    // those tests.
    viewBox->addItems({QStringLiteral("Bitrate by window"), QStringLiteral("Frames"),
                       QStringLiteral("GOPs"), QStringLiteral("Buffer")});
    viewLabel->setBuddy(viewBox);
    verdictLabel = new QLabel(central);
    verdictLabel->setObjectName(QStringLiteral("verdictLabel"));
    verdictLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(streamLabel);
    bar->addWidget(streamBox);
    bar->addSpacing(12);
    bar->addWidget(windowLabel);
    bar->addWidget(windowBox);
    bar->addSpacing(12);
    bar->addWidget(viewLabel);
    bar->addWidget(viewBox);
    bar->addSpacing(12);
    decodeButton = new QPushButton(QStringLiteral("&Decode"), central);
    decodeButton->setObjectName(QStringLiteral("decodeButton"));
    decodeButton->setToolTip(QStringLiteral(
        "Decode every frame of every stream in the background and mark those that fail"));
    // Stays off until ReadDone() has a RealMedia file to decode.
    decodeButton->setEnabled(false);
    bar->addWidget(decodeButton);
    bar->addStretch(1);
    layout->addLayout(bar);
    // A row of its own: a long verdict never squeezes the choices above it.
    verdictLabel->setWordWrap(true);
    layout->addWidget(verdictLabel);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    auto* plotPane = new QWidget(splitter);
    auto* plotLayout = new QVBoxLayout(plotPane);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plot = new PlotView(plotPane);
    // The strip is built on the plot, so the plot has to exist first.
    strip = new ThumbnailStrip(*plot, plotPane);
    // What lies under the pointer: the nearest picture, the time, the window and the frame.
    pointPanel = new QFrame(plot);
    pointPanel->setObjectName(QStringLiteral("pointPanel"));
    pointPanel->setFrameShape(QFrame::StyledPanel);
    pointPanel->setAutoFillBackground(true);
    // The panel sits on the plot close to the pointer. If it took mouse events, the plot would
    // lose the pointer whenever the panel came under it.
    pointPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* pointLayout = new QVBoxLayout(pointPanel);
    pointLayout->setContentsMargins(6, 6, 6, 6);
    pointPicture = new QLabel(pointPanel);
    pointPicture->setObjectName(QStringLiteral("pointPicture"));
    pointText = new QLabel(pointPanel);
    pointText->setObjectName(QStringLiteral("pointText"));
    pointLayout->addWidget(pointPicture);
    pointLayout->addWidget(pointText);
    pointPanel->hide();
    // The bars' peak is not the saved analysis's Max Bitrate: the two count different windows.
    barsNote = new QLabel(
        QStringLiteral("Bars: each packet's payload in the window of the clock its timestamp "
                       "falls in; their peak is JSON's peak_payload_bitrate. The saved analysis's "
                       "Max Bitrate sums whole packets in windows closed by the first frame past "
                       "their end, so it differs."),
        plotPane);
    barsNote->setObjectName(QStringLiteral("barsNote"));
    barsNote->setWordWrap(true);
    barsNote->setForegroundRole(QPalette::PlaceholderText);
    plotLayout->addWidget(plot, 1);
    plotLayout->addWidget(strip);
    plotLayout->addWidget(barsNote);
    tabs = new QTabWidget(splitter);
    tabs->setObjectName(QStringLiteral("tabs"));

    auto* findingsPage = new QWidget(tabs);
    auto* findingsLayout = new QVBoxLayout(findingsPage);
    findingsFilter = new QLineEdit(findingsPage);
    findingsFilter->setObjectName(QStringLiteral("findingsFilter"));
    findingsFilter->setPlaceholderText(QStringLiteral("Filter the findings"));
    findingsFilter->setClearButtonEnabled(true);
    m_findings = new FindingsModel(this);
    m_findingsProxy = new QSortFilterProxyModel(this);
    m_findingsProxy->setSourceModel(m_findings);
    m_findingsProxy->setSortRole(FindingsModel::kSortRole);
    // -1 makes the filter match text in all columns, not just the first.
    m_findingsProxy->setFilterKeyColumn(-1);
    m_findingsProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    findingsView = new QTableView(findingsPage);
    findingsView->setObjectName(QStringLiteral("findingsView"));
    findingsView->setModel(m_findingsProxy);
    findingsView->setSortingEnabled(true);
    findingsView->sortByColumn(FindingsModel::OffsetColumn, Qt::AscendingOrder);
    findingsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    findingsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    findingsView->verticalHeader()->hide();
    findingsView->horizontalHeader()->setStretchLastSection(true);
    findingsLayout->addWidget(findingsFilter);
    findingsLayout->addWidget(findingsView);
    tabs->addTab(findingsPage, QStringLiteral("&Findings"));

    headerTree = new QTreeWidget(tabs);
    headerTree->setObjectName(QStringLiteral("headerTree"));
    headerTree->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value")});
    headerTree->setColumnWidth(0, 280);
    tabs->addTab(headerTree, QStringLiteral("&Header"));
    // Header values are added one level at a time, when the user opens the item above them.
    connect(headerTree, &QTreeWidget::itemExpanded, this,
            [](QTreeWidgetItem* item) { FillJson(item); });

    m_compare = new QStandardItemModel(this);
    auto* compareProxy = new QSortFilterProxyModel(this);
    compareProxy->setSourceModel(m_compare);
    // The cells hold formatted text for display and a number under Qt::UserRole. Sorting by the
    // text would put "100.0" before "99.0".
    compareProxy->setSortRole(Qt::UserRole);
    compareView = new QTableView(tabs);
    compareView->setObjectName(QStringLiteral("compareView"));
    compareView->setModel(compareProxy);
    compareView->setSortingEnabled(true);
    compareView->verticalHeader()->hide();
    compareView->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(compareView, QStringLiteral("&Comparison"));
    // The buffer page must stay the last tab and the findings page the first: ShowChoice() picks
    // the tab at count() - 1, while Find and DecodeEnded() pick tab 0.
    tabs->addTab(CreateBufferPage(), QStringLiteral("&Buffer"));

    splitter->addWidget(plotPane);
    splitter->addWidget(tabs);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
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
    // The shortcut works even while the button is hidden. With nothing running, Cancel() at most
    // sets the flag of a finished read, and StartRead() makes a new flag for the next one.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &InspectorWindow::Cancel);
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(progress);
    statusBar()->addPermanentWidget(cancelButton);

    connect(cancelButton, &QPushButton::clicked, this, &InspectorWindow::Cancel);
    connect(decodeButton, &QPushButton::clicked, this, &InspectorWindow::Decode);
    connect(plot, &PlotView::Pointed, this, &InspectorWindow::ShowPoint);
    connect(plot, &PlotView::PointLeft, pointPanel, &QWidget::hide);
    connect(plot, &PlotView::ViewChanged, pointPanel, &QWidget::hide);
    // A thumbnail may arrive while the pointer stands still. The last position is replayed so that
    // the open panel picks up the new picture.
    connect(strip, &ThumbnailStrip::PicturesChanged, this, [this] {
        if (pointPanel->isVisible()) {
            ShowPoint(m_pointMs, m_pointAt);
        }
    });
    // ShowPoint() restarts this timer, so while the pointer moves it keeps being put off. A
    // picture is asked for after 250 ms without a restart, which spares the strip a request for
    // each position passed on the way.
    m_pointRest.setSingleShot(true);
    m_pointRest.setInterval(250);
    connect(&m_pointRest, &QTimer::timeout, this, [this] { strip->Want(m_pointMs); });
    connect(&m_decode, &ReportRun::Line, this, &InspectorWindow::DecodeRecord);
    connect(&m_decode, &ReportRun::Progress, this, [this](std::int64_t done, std::int64_t total) {
        // A total of 0 counts as no progress instead of dividing by zero, and the clamp keeps odd
        // figures inside the bar. 3 done of 12 gives 0.25, which is 250 of 1000.
        const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
        // Decode() leaves the bar in its busy state with a range of 0 to 0. Setting a real range
        // at the first report turns it into a measured one.
        progress->setRange(0, 1000);
        progress->setValue(static_cast<int>(1000 * std::clamp(share, 0.0, 1.0)));
    });
    connect(&m_decode, &ReportRun::Ended, this, &InspectorWindow::DecodeEnded);
    // The choices are connected at the end, once the plot, the tabs and the labels exist. Filling
    // viewBox or setting the range of windowBox earlier would otherwise call ShowChoice() on
    // widgets not yet made.
    connect(streamBox, &QComboBox::currentIndexChanged, this, &InspectorWindow::ShowChoice);
    connect(windowBox, &QSpinBox::valueChanged, this, &InspectorWindow::ShowChoice);
    connect(viewBox, &QComboBox::currentIndexChanged, this, &InspectorWindow::ShowChoice);
    connect(findingsFilter, &QLineEdit::textChanged, m_findingsProxy,
            &QSortFilterProxyModel::setFilterFixedString);
    // The selection model is made when the view gets its model, so this connection has to come
    // after setModel().
    connect(findingsView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &InspectorWindow::FindingChosen);
}

QWidget* InspectorWindow::CreateBufferPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* linkLabel = new QLabel(QStringLiteral("&Link:"), page);
    linkBox = new QComboBox(page);
    linkBox->setObjectName(QStringLiteral("linkBox"));
    linkBox->setEditable(true);
    // A typed rate is used as it stands and is not added to the list of choices.
    linkBox->setInsertPolicy(QComboBox::NoInsert);
    // The file's own rate first, as korvane-report --frames plays the buffer by default.
    linkBox->addItem(kFileLink);
    for (const frames::NamedLink& link : frames::kNamedLinks) {
        linkBox->addItem(
            QString::fromLatin1(link.name.data(), static_cast<qsizetype>(link.name.size())));
    }
    linkBox->setToolTip(
        QStringLiteral("The file's announced maximum bitrate, a named link, or bits "
                       "per second (300000, 300k, 1.5M)"));
    // The stored link is restored before the signal below is connected, so that it is neither
    // written back at once nor drawn into a label that does not exist yet.
    linkBox->setCurrentText(
        QSettings().value(QStringLiteral("inspector/bufferLink"), kFileLink).toString());
    linkLabel->setBuddy(linkBox);
    auto* prerollLabel = new QLabel(QStringLiteral("&Preroll:"), page);
    prerollBox = new QSpinBox(page);
    prerollBox->setObjectName(QStringLiteral("prerollBox"));
    // From no preroll up to one hour, in milliseconds.
    prerollBox->setRange(0, 3600000);
    prerollBox->setSingleStep(500);
    prerollBox->setSuffix(QStringLiteral(" ms"));
    prerollLabel->setBuddy(prerollBox);
    row->addWidget(linkLabel);
    row->addWidget(linkBox);
    row->addSpacing(12);
    row->addWidget(prerollLabel);
    row->addWidget(prerollBox);
    row->addStretch(1);
    bufferLabel = new QLabel(page);
    bufferLabel->setObjectName(QStringLiteral("bufferLabel"));
    bufferLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bufferLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addLayout(row);
    layout->addWidget(bufferLabel, 1);
    connect(linkBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Text that gives no rate, such as an entry cleared for retyping, is not stored, so the
        // next window starts with a link that was accepted. ShowBuffer() still runs, to tell the
        // user what is expected.
        if (LinkBps() > 0) {
            QSettings().setValue(QStringLiteral("inspector/bufferLink"), text);
        }
        ShowBuffer();
    });
    connect(prerollBox, &QSpinBox::valueChanged, this, &InspectorWindow::ShowBuffer);
    return page;
}

std::int64_t InspectorWindow::LinkBps() const {
    const QString text = linkBox->currentText().trimmed();
    if (text == kFileLink) {
        // Without a file there is no announced rate to look up. The 1 merely counts as usable, so
        // that this choice can be stored before a file is open; ShowBuffer() returns before using
        // it.
        return m_file ? report::BufferLinkBps(report::Options{}, m_file->header) : 1;
    }
    // Text that cannot be read as a rate becomes 0, which callers treat as no usable link.
    return frames::ParseLinkRate(text.toStdString()).value_or(0);
}

// Above this many packets a picture or the buffer is worked out off the windows' thread.
constexpr std::size_t kBackgroundPackets = 200000;

template <typename Work, typename Apply>
void InspectorWindow::RunView(int& generation, Work work, Apply apply) {
    // Each call takes the next number of its own counter, which makes results of earlier calls
    // stale. If calls 5 and 6 are both under way and 5 ends last, 5 no longer equals the counter
    // and its result is dropped. The plot and the buffer have separate counters, so neither
    // cancels the other.
    const int mine = ++generation;
    if (!m_file || m_file->timeline.packets.size() <= kBackgroundPackets) {
        // For a small file the work and its result are done before RunView() returns. For a large
        // one apply comes later, from the event loop, so callers must not count on the new view
        // being shown when the call returns.
        apply(work());
        return;
    }
    using Result = decltype(work());
    auto* watcher = new QFutureWatcher<Result>(this);
    // The counter is taken by reference, to see its value when the job ends, and mine by value, to
    // keep the one from the start. The counter must therefore be a member of the window, which
    // also owns the watcher, and not a local variable.
    connect(watcher, &QFutureWatcher<Result>::finished, this, [watcher, mine, &generation, apply] {
        if (mine == generation) {
            apply(watcher->result());
        }
        // The watcher is still sending its signal here, so it is removed once control is back in
        // the event loop.
        watcher->deleteLater();
    });
    // Set after the connection, so that a job that ends quickly is still noticed.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void InspectorWindow::ShowBuffer() {
    if (!m_file) {
        return;
    }
    const std::int64_t bps = LinkBps();
    if (bps <= 0) {
        // A calculation for an earlier link may still be running. Moving the counter on keeps its
        // late result from replacing the message set below.
        ++m_bufferGeneration;
        bufferLabel->setText(linkBox->currentText().trimmed() == kFileLink
                                 ? QStringLiteral("The file announces no maximum bitrate: choose "
                                                  "a named link or bits per second.")
                                 : QStringLiteral("The link is a named link or bits per second."));
        return;
    }
    // The worker gets its own reference to the file and plain values of the settings. It can then
    // finish on the old file even if another is opened meanwhile, and never reads a widget.
    const std::shared_ptr<const ViewedFile> file = m_file;
    const std::int64_t preroll = prerollBox->value();
    RunView(
        m_bufferGeneration, [file, bps, preroll] { return BufferPlotOf(*file, bps, preroll); },
        [this](const BufferView& view) { ShowBufferView(view); });
}

void InspectorWindow::ShowBufferView(const BufferView& view) {
    const frames::BufferFigures& f = view.figures;
    // A figure that is unknown shows as a dash, so that it is not taken for a measured 0 ms.
    const auto ms = [](const std::optional<std::int64_t>& value) {
        return value ? QString::number(*value) + QStringLiteral(" ms") : QStringLiteral("—");
    };
    QStringList lines;
    lines << QStringLiteral("Stalls: %1, %2 in all, the longest %3, the first at %4")
                 .arg(f.stalls ? QString::number(*f.stalls) : QStringLiteral("—"), ms(f.stallMs),
                      ms(f.longestStallMs),
                      f.firstStallMs ? ClockText(*f.firstStallMs) : QStringLiteral("—"));
    lines << QStringLiteral("Preroll needed at this link: %1").arg(ms(f.prerollNeededMs));
    // The rate is kept in bits per second and shown in thousands: 34500 becomes "34.5 kbit/s".
    lines << QStringLiteral("Rate needed after this preroll: %1")
                 .arg(f.rateNeededBps
                          ? QString::number(static_cast<double>(*f.rateNeededBps) / 1000, 'f', 1) +
                                QStringLiteral(" kbit/s")
                          : QStringLiteral("—"));
    QStringList links;
    for (const frames::LinkPreroll& link : f.links) {
        links << QStringLiteral("%1 %2").arg(
            QString::fromLatin1(link.name.data(), static_cast<qsizetype>(link.name.size())),
            ms(link.prerollNeededMs));
    }
    lines << QStringLiteral("Preroll needed at each named link: ") +
                 links.join(QStringLiteral(", "));
    lines << QStringLiteral("Link: %1 bit/s").arg(LinkBps());
    bufferLabel->setText(lines.join(QLatin1Char('\n')));
    // The figures on the tab are refreshed in every view, but the plot is replaced only when the
    // buffer is the chosen view. Changing the link while the bars are shown leaves the bars in
    // place.
    if (viewBox->currentIndex() == 3) {
        plot->SetViewData(view.data, true);
    }
}

void InspectorWindow::CreateActions() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // The slot is a template parameter, so the same helper takes member functions and lambdas.
    // With this window as the context, the connections end with it.
    const auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(file, QStringLiteral("&Open…"), QKeySequence::Open, &InspectorWindow::ChooseAndOpen);
    add(file, QStringLiteral("&Compare with…"), QKeySequence(Qt::CTRL | Qt::Key_K),
        &InspectorWindow::ChooseAndCompare);
    add(file, QStringLiteral("&Repair…"), QKeySequence(Qt::CTRL | Qt::Key_R),
        &InspectorWindow::ChooseAndRepair);
    add(file, QStringLiteral("Export as &Matroska…"), QKeySequence(Qt::CTRL | Qt::Key_M),
        &InspectorWindow::ChooseAndRemux);
    add(file, QStringLiteral("&Decode every frame"), QKeySequence(Qt::CTRL | Qt::Key_D),
        &InspectorWindow::Decode);
    file->addSeparator();
    add(file, QStringLiteral("&Save picture…"), QKeySequence::Save, &InspectorWindow::SavePicture);
    add(file, QStringLiteral("Export as CS&V…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [this] { ExportRecords(false); });
    add(file, QStringLiteral("Export as &JSON…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { ExportRecords(true); });
    file->addSeparator();
    add(file, QStringLiteral("Co&llection view…"), QKeySequence(Qt::CTRL | Qt::Key_L),
        [] { OpenCollection(""); });
    add(file, QStringLiteral("&Close"), QKeySequence::Close, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Copy"), QKeySequence::Copy, &InspectorWindow::Copy);
    add(edit, QStringLiteral("&Find…"), QKeySequence::Find, [this] {
        // The filter is on the findings page, which has to be in front before the field can take
        // the focus.
        tabs->setCurrentIndex(0);
        findingsFilter->setFocus();
        findingsFilter->selectAll();
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    add(view, QStringLiteral("Zoom &in"), QKeySequence::ZoomIn, [this] { plot->ZoomIn(); });
    add(view, QStringLiteral("Zoom &out"), QKeySequence::ZoomOut, [this] { plot->ZoomOut(); });
    add(view, QStringLiteral("&Whole file"), QKeySequence(Qt::CTRL | Qt::Key_0),
        [this] { plot->ShowAll(); });
}

void InspectorWindow::Open(const std::string& path) {
    // A call while the window is busy is dropped, not queued, so the job under way keeps its
    // state.
    if (Busy()) {
        return;
    }
    m_path = path;
    // The second file was chosen to go with the file before, so the comparison does not carry
    // over.
    m_other.reset();
    setWindowTitle(DisplayName(BaseName(path)) + QStringLiteral(" — Korvane inspector"));
    RememberFolder(path);
    StartRead(path, false);
}

void InspectorWindow::Compare(const std::string& path) {
    if (Busy() || !m_file) {
        return;
    }
    RememberFolder(path);
    StartRead(path, true);
}

void InspectorWindow::StartRead(const std::string& path, bool other) {
    m_readingOther = other;
    // Every read gets its own flag and counter. A stop meant for an earlier read cannot reach this
    // one, and shared ownership keeps both alive for as long as the worker uses them.
    m_stop = std::make_shared<std::atomic<int>>(0);
    m_reached = std::make_shared<std::atomic<std::uint64_t>>(0);
    struct stat info {};
    // The size is needed only to measure progress. If it cannot be read it is 0, the bar stays
    // where it is, and the read itself goes on and reports its own errors.
    m_readSize = ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    statusLabel->setText(QStringLiteral("Reading %1 …").arg(DisplayName(BaseName(path))));
    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->show();
    cancelButton->show();
    cancelButton->setEnabled(true);
    m_progressTimer.start();
    // Local copies let the worker capture these objects without capturing the window.
    const auto stop = m_stop;
    const auto reached = m_reached;
    m_early = std::make_shared<EarlyHeader>();
    const auto early = m_early;
    // A new file clears the old header and picture at once. A file read for comparison leaves them
    // alone, because the first file stays on show.
    if (!other) {
        headerTree->clear();
        plot::PlotData reading;
        reading.fileName = DisplayName(BaseName(path)).toStdString();
        reading.emptyText = "Reading…";
        plot->SetData(reading);
    }
    m_watcher.setFuture(QtConcurrent::run([path, stop, reached, early] {
        // The callback runs on the worker as soon as the header is known. It leaves a copy under
        // the lock, and ShowProgress() picks it up on the window's thread, since the worker must
        // not touch the tree itself.
        return std::make_shared<ViewedFile>(
            Inspect(path, *stop, *reached, [&early](const report::FileResult& header) {
                const std::lock_guard lock(early->mutex);
                early->header = std::make_shared<const report::FileResult>(header);
            }));
    }));
}

void InspectorWindow::Cancel() {
    // Decode() does not start while a read or an export keeps the window busy, so a running decode
    // is the one thing to stop and the rest is skipped.
    if (m_decode.Running()) {
        m_decode.Cancel();
        return;
    }
    // A job started by QtConcurrent::run cannot be interrupted from outside, so the read is handed
    // this flag and ends by itself. ReadDone() then still runs and finds the result marked as
    // cancelled.
    if (m_stop) {
        m_stop->store(1);
    }
    if (m_export.isRunning()) {
        m_export.cancel();
    }
}

void InspectorWindow::ShowProgress() {
    // The header as soon as it is read, while the packets are walked.
    if (m_early && !m_readingOther) {
        std::shared_ptr<const report::FileResult> header;
        {
            const std::lock_guard lock(m_early->mutex);
            // Moving the header out leaves an empty pointer behind, so the tree is filled once and
            // not at every 50 ms tick. The lock covers just the move, so the worker is not held up
            // while the tree is built.
            header = std::move(m_early->header);
        }
        if (header) {
            FillHeader(m_path, m_readSize, *header, "");
        }
    }
    // A size of 0 is left out because it would be a division by zero. With 5 MB reached of 20 MB
    // the bar stands at 250 of 1000.
    if (m_readSize > 0 && m_reached) {
        progress->setValue(static_cast<int>(1000.0 * static_cast<double>(m_reached->load()) /
                                            static_cast<double>(m_readSize)));
    }
}

void InspectorWindow::ReadDone() {
    m_progressTimer.stop();
    m_early.reset();
    progress->hide();
    cancelButton->hide();
    std::shared_ptr<ViewedFile> read = m_watcher.result();
    if (read->cancelled) {
        statusLabel->setText(QStringLiteral("Cancelled"));
        // StartRead() has cleared the header and the plot for the new file, so the earlier one has
        // to be drawn again. A cancelled comparison cleared nothing and needs just the status
        // text.
        if (!m_readingOther && m_file) {
            ShowFile(); // the file read before stays
        } else if (!m_readingOther) {
            plot::PlotData none;
            none.emptyText = "Cancelled";
            plot->SetData(none);
        }
    } else if (m_readingOther) {
        m_other = std::move(read);
        statusLabel->setText(QStringLiteral("Compared with %1").arg(DisplayName(m_other->path)));
        // Redrawing works out the other file's windows too, which ShowComparison() needs to fill
        // the table.
        ShowChoice();
        tabs->setCurrentWidget(compareView);
    } else {
        m_file = std::move(read);
        statusLabel->setText(DisplayName(m_file->path));
        // A new file: the decode of the one before and its pictures are gone.
        m_decode.Cancel();
        // These lists must be empty before ShowFile(), because FillFindings() adds them to the
        // table and would show the old file's decode findings under the new one.
        m_decodeFindings.clear();
        m_decodeTimes.clear();
        plot->SetFailedFrames({});
        const bool video =
            std::any_of(m_file->streams.begin(), m_file->streams.end(),
                        [](const StreamChoice& c) { return c.kind == MediaKind::Video; });
        // The strip gets an empty path when there is no video to take pictures from or the file is
        // not RealMedia, and is then hidden as well.
        strip->SetFile(video && m_file->realMedia ? m_file->path : std::string());
        strip->setVisible(video && m_file->realMedia);
        decodeButton->setEnabled(m_file->realMedia);
        ShowFile();
    }
    // Sent for every end of a read, whether it was finished, compared or cancelled.
    Q_EMIT ReadEnded();
}

void InspectorWindow::ShowFile() {
    verdictLabel->setText(VerdictText(*m_file));
    verdictLabel->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold").arg(VerdictColour(*m_file)));
    if (!m_file->headerError.empty()) {
        statusLabel->setText(QStringLiteral("The header cannot be read: ") +
                             QString::fromStdString(m_file->headerError));
    }
    FillHeader(m_file->path, m_file->size, m_file->header, m_file->headerError);
    FillFindings();
    {
        // Clearing and refilling the box changes its index several times, and each change would
        // call ShowChoice() on a half-filled list. The signals are held back, and the single call
        // below draws the final choice.
        const QSignalBlocker block(streamBox);
        streamBox->clear();
        for (const StreamChoice& choice : m_file->streams) {
            streamBox->addItem(choice.label);
        }
        streamBox->setCurrentIndex(static_cast<int>(m_file->firstChoice));
    }
    m_compare->clear();
    {
        // Same reason: the file's own preroll is put in quietly, and ShowBuffer() is called below
        // once everything is in place.
        const QSignalBlocker block(prerollBox);
        prerollBox->setValue(m_file->prerollMs);
    }
    ShowChoice();
    ShowBuffer();
}

void InspectorWindow::FillHeader(const std::string& path, std::uint64_t size,
                                 const report::FileResult& result, const std::string& error) {
    // While a file is being read this may run once from ShowProgress() and again from ShowFile(),
    // so it starts from an empty tree and the later call replaces the earlier.
    headerTree->clear();
    const QJsonObject header = HeaderObject(result);
    auto* fileItem = new QTreeWidgetItem(headerTree, {QStringLiteral("File"), DisplayName(path)});
    new QTreeWidgetItem(fileItem, {QStringLiteral("size"), QString::number(size)});
    // With no header the tree ends with one row that carries the error text. The early call passes
    // an empty error, as the read is still going on.
    if (header.isEmpty()) {
        new QTreeWidgetItem(headerTree, {QStringLiteral("Header"), QString::fromStdString(error)});
        return;
    }
    // The members by the chunk that holds them.
    static const QStringList kContent = {QStringLiteral("title"), QStringLiteral("author"),
                                         QStringLiteral("copyright"), QStringLiteral("comment")};
    auto* cont = new QTreeWidgetItem(headerTree, {QStringLiteral("CONT: content description")});
    auto* prop = new QTreeWidgetItem(headerTree, {QStringLiteral("PROP: file properties")});
    for (auto it = header.begin(); it != header.end(); ++it) {
        // Streams, metadata and the ID3 tag hold members of their own and get separate top items
        // below. Here just the plain fields are listed.
        if (it.value().isObject() || it.value().isArray()) {
            continue;
        }
        AddJson(kContent.contains(it.key()) ? cont : prop, it.key(), it.value());
    }
    for (const QJsonValue stream : header.value(QLatin1String("streams")).toArray()) {
        auto* mdpr = new QTreeWidgetItem(
            headerTree, {QStringLiteral("MDPR: stream %1")
                             .arg(stream.toObject().value(QLatin1String("number")).toInteger()),
                         stream.toObject().value(QLatin1String("mime")).toString()});
        const QJsonObject object = stream.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            AddJson(mdpr, it.key(), it.value());
        }
    }
    if (header.contains(QLatin1String("metadata"))) {
        // A child of the invisible root is a top item of the tree, so AddJson() can be used for
        // these as it is for nested members.
        AddJson(headerTree->invisibleRootItem(), QStringLiteral("RJMD: metadata"),
                header.value(QLatin1String("metadata")));
    }
    if (header.contains(QLatin1String("id3"))) {
        AddJson(headerTree->invisibleRootItem(), QStringLiteral("ID3v1 tag"),
                header.value(QLatin1String("id3")));
    }
    for (int k = 0; k < headerTree->topLevelItemCount(); ++k) {
        // Of the top items, only those made by AddJson() have something kept back; for the others
        // this returns at once.
        FillJson(headerTree->topLevelItem(k)); // opened below, without an itemExpanded signal
    }
    headerTree->expandToDepth(0);
}

void InspectorWindow::FillFindings() {
    std::vector<integrity::Finding> findings;
    std::vector<std::optional<std::int32_t>> times;
    if (m_file->check) {
        // A copy, so that the decode findings added below do not end up in the file's own report.
        // FillFindings() can therefore run again after each decode without doubling anything.
        findings = m_file->check->findings;
        for (const integrity::Finding& finding : findings) {
            times.push_back(TimeOfFinding(*m_file, finding));
        }
    }
    findings.insert(findings.end(), m_decodeFindings.begin(), m_decodeFindings.end());
    // The times are added in the same order as the findings, since the model pairs the two by
    // position.
    times.insert(times.end(), m_decodeTimes.begin(), m_decodeTimes.end());
    m_findings->SetFindings(std::move(findings), std::move(times));
    findingsView->resizeColumnsToContents();
}

void InspectorWindow::ShowChoice() {
    barsNote->setVisible(viewBox->currentIndex() == 0);
    if (!m_file || m_file->streams.empty() || !m_file->realMedia) {
        plot::PlotData none;
        if (m_file) {
            none.fileName = DisplayName(BaseName(m_file->path)).toStdString();
            none.emptyText =
                !m_file->realMedia ? "Not a RealMedia file: nothing to draw" : "No stream to draw";
        }
        // Without a file, an empty plot is set; with one, the plot says why there is nothing to
        // draw. Returning here also protects the code below, which needs at least one stream.
        plot->SetData(none);
        return;
    }
    const int index =
        std::clamp(streamBox->currentIndex(), 0, static_cast<int>(m_file->streams.size()) - 1);
    const StreamChoice choice = m_file->streams[static_cast<std::size_t>(index)];
    // Read now, because the plot's data is replaced when the result is applied. This tells whether
    // the stretch of time in view may be kept.
    const bool sameStream = plot->Data().stream == choice.selection.stream;
    const int view = viewBox->currentIndex();
    // The window length affects only the bars, and the buffer is worked out from the whole file
    // without a chosen stream, so the box that has no effect is switched off.
    windowBox->setEnabled(view == 0);
    streamBox->setEnabled(view != 3);
    if (view == 3) {
        // A bars or frames job may still be running for the view just left. The new number keeps
        // its result from being drawn over the buffer.
        ++m_plotGeneration;
        tabs->setCurrentIndex(tabs->count() - 1);
        ShowBuffer();
        return;
    }
    const std::shared_ptr<const ViewedFile> file = m_file;
    const std::shared_ptr<const ViewedFile> otherFile = m_other;
    // The box allows 1 to 32, so the value fits the narrower type.
    const std::int32_t windowMs = realmedia::WindowMs(
        realmedia::CheckedNarrow<std::int16_t>(windowBox->value(), "window length"));
    // The windows' bitrate, or the frames or the GOPs.
    struct Shown {
        std::optional<plot::PlotData> windows;
        std::optional<plot::ViewData> frames;
    };
    RunView(
        m_plotGeneration,
        [file, otherFile, choice, view, windowMs] {
            if (view == 1 || view == 2) {
                return Shown{std::nullopt, FramesPlotOf(*file, choice, view == 2)};
            }
            plot::PlotData shown = PlotOf(*file, choice, windowMs);
            if (otherFile && !otherFile->streams.empty()) {
                // The other file's stream of the same number, else the one it shows first.
                const StreamChoice* match = &otherFile->streams[otherFile->firstChoice];
                for (const StreamChoice& candidate : otherFile->streams) {
                    if (candidate.selection.stream == choice.selection.stream &&
                        candidate.selection.substream == choice.selection.substream) {
                        match = &candidate;
                        break;
                    }
                }
                // The other file is divided into windows as long as this one's, so that window
                // ends can be matched in ShowComparison().
                const plot::PlotData other = PlotOf(*otherFile, *match, shown.windowMs);
                shown.otherWindows = other.windows;
                shown.otherName = DisplayName(BaseName(otherFile->path)).toStdString();
            }
            return Shown{std::move(shown), std::nullopt};
        },
        [this, sameStream, view](const Shown& shown) {
            // The stretch of time stays as the view changes; a new stream is shown whole.
            if (shown.frames) {
                plot->SetViewData(*shown.frames, true);
            } else {
                // The stretch is kept for the same stream, or when a frames, GOP or buffer view
                // was on show before. Going from the bars of one stream to the bars of another
                // shows the new one whole.
                plot->SetData(*shown.windows,
                              view != 0 || sameStream || plot->ViewData() != nullptr);
            }
            // Comes after the plot is set, because the table takes its rows from the plot's data.
            ShowComparison();
        });
}

void InspectorWindow::ShowComparison() {
    m_compare->clear();
    if (!m_other) {
        return;
    }
    const plot::PlotData& shown = plot->Data();
    m_compare->setHorizontalHeaderLabels(
        {QStringLiteral("Window end"), DisplayName(BaseName(m_path)) + QStringLiteral(" (kbit/s)"),
         QString::fromStdString(shown.otherName) + QStringLiteral(" (kbit/s)"),
         QStringLiteral("Difference (kbit/s)")});
    // Rows are keyed by window end, which joins the two files and puts them in time order. If one
    // file has ends 1000 and 2000 and the other 2000 and 3000, there are three rows, and only 2000
    // has both rates.
    std::map<std::int32_t, std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>>
        rows;
    for (const plot::WindowBitrate& w : shown.windows) {
        rows[w.endMs].first = w.bitrate;
    }
    for (const plot::WindowBitrate& w : shown.otherWindows) {
        rows[w.endMs].second = w.bitrate;
    }
    const auto cell = [](const QString& text, double sortValue) {
        auto* item = new QStandardItem(text);
        item->setData(sortValue, Qt::UserRole);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setEditable(false);
        return item;
    };
    // A window only one file has shows an empty cell, sorted first.
    const auto kbit = [&cell](bool known, double bitrate) {
        // -1e12 lies below any rate and any difference of two 32-bit rates, so it cannot mix with
        // real values.
        return known ? cell(QString::number(bitrate / 1000.0, 'f', 1), bitrate)
                     : cell(QString(), -1e12);
    };
    for (const auto& [endMs, pair] : rows) {
        const bool both = pair.first.has_value() && pair.second.has_value();
        // The 0 put in for a missing rate is never shown, because the flag beside it makes the
        // cell empty. One side is turned into a double before subtracting, so that two 32-bit
        // rates cannot overflow. 45000 against 30000 shows 15.0.
        m_compare->appendRow(
            {cell(ClockText(endMs), endMs), kbit(pair.first.has_value(), pair.first.value_or(0)),
             kbit(pair.second.has_value(), pair.second.value_or(0)),
             kbit(both, static_cast<double>(pair.first.value_or(0)) - pair.second.value_or(0))});
    }
    compareView->sortByColumn(0, Qt::AscendingOrder);
    compareView->resizeColumnsToContents();
}

void InspectorWindow::FindingChosen() {
    const QModelIndex current = findingsView->currentIndex();
    if (!current.isValid()) {
        return;
    }
    // The view counts rows after sorting and filtering, while TimeAt() expects the model's own
    // row. Without the mapping, a sorted table would lead to another finding's time.
    const QModelIndex source = m_findingsProxy->mapToSource(current);
    // A finding without a known time leaves the plot where it is.
    if (const std::optional<std::int32_t> time = m_findings->TimeAt(source.row())) {
        plot->ShowTime(*time);
    }
}

void InspectorWindow::ChooseAndOpen() {
    const QString chosen = m_dialogs.ChooseFile(
        this, QStringLiteral("Inspect a file"),
        QStringLiteral("RealMedia files (*.rm *.rmvb *.ra);;All files (*)"), LastFolder());
    if (!chosen.isEmpty()) {
        Open(PathOfName(chosen));
    }
}

void InspectorWindow::ChooseAndCompare() {
    // Tested before the dialog opens, so that the user is not asked for a file that Compare()
    // would then turn down.
    if (!m_file) {
        return;
    }
    const QString chosen = m_dialogs.ChooseFile(
        this, QStringLiteral("Compare with"),
        QStringLiteral("RealMedia files (*.rm *.rmvb *.ra);;All files (*)"), LastFolder());
    if (!chosen.isEmpty()) {
        Compare(PathOfName(chosen));
    }
}

void InspectorWindow::ChooseAndRepair() {
    if (m_path.empty()) {
        return;
    }
    const QString folder =
        m_dialogs.ChooseFolder(this, QStringLiteral("Repair into the folder"), LastFolder());
    if (!folder.isEmpty()) {
        Repair(PathOfName(folder));
    }
}

void InspectorWindow::Repair(const std::string& folder) {
    if (m_path.empty()) {
        return;
    }
    // The dialog is made at first use and kept, as a child of the window, for later repairs.
    if (m_repair == nullptr) {
        m_repair = new CopyDialog(CopyKind::Repair, this);
    }
    // One repair at a time: a second request leaves the running one as it is.
    if (m_repair->Running()) {
        return;
    }
    m_repair->Start({m_path}, folder);
    m_repair->show();
}

void InspectorWindow::ChooseAndRemux() {
    if (m_path.empty()) {
        return;
    }
    const QString folder = m_dialogs.ChooseFolder(
        this, QStringLiteral("Export as Matroska into the folder"), LastFolder());
    if (!folder.isEmpty()) {
        Remux(PathOfName(folder));
    }
}

void InspectorWindow::Remux(const std::string& folder) {
    if (m_path.empty()) {
        return;
    }
    // As for repairs, one dialog is made at need and reused. It is separate from the repair
    // dialog, so an export can be started while a repair is running.
    if (m_remux == nullptr) {
        m_remux = new CopyDialog(CopyKind::Remux, this);
    }
    if (m_remux->Running()) {
        return;
    }
    m_remux->Start({m_path}, folder);
    m_remux->show();
}

void InspectorWindow::SavePicture() {
    if (!m_file) {
        return;
    }
    // The suggested name drops just the last extension, so "a.b.rm" suggests "a.b.png".
    QString chosen = m_dialogs.ChooseSaveFile(
        this, QStringLiteral("Save picture"), kPictureFilter,
        QDir(LastFolder())
            .filePath(QFileInfo(DisplayName(BaseName(m_path))).completeBaseName() +
                      QStringLiteral(".png")));
    if (chosen.isEmpty()) {
        return;
    }
    // The extension decides the format. A name that gives none gets ".png", so the format read
    // back below has a value to use.
    if (!plot::FormatOfFileName(chosen)) {
        chosen += QStringLiteral(".png");
    }
    try {
        const QByteArray bytes = plot->Picture(*plot::FormatOfFileName(chosen));
        // The picture is complete in memory before the target is written, and a realmedia::Error
        // from either step ends up in a warning.
        analysis::WriteFileReplacing(
            PathOfName(chosen),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        statusLabel->setText(QStringLiteral("Saved ") + chosen);
    } catch (const realmedia::Error& error) {
        Warn(QString::fromStdString(error.what()));
    }
}

void InspectorWindow::ExportRecords(bool json) {
    // One export at a time, and none while the window is busy. The check copied below belongs to a
    // file that has been read.
    if (!m_file || m_export.isRunning() || Busy()) {
        return;
    }
    const QString extension = json ? QStringLiteral(".json") : QStringLiteral(".csv");
    const QString chosen = m_dialogs.ChooseSaveFile(
        this, json ? QStringLiteral("Export as JSON") : QStringLiteral("Export as CSV"),
        json ? QStringLiteral("JSON (*.json)") : QStringLiteral("CSV (*.csv)"),
        QDir(LastFolder())
            .filePath(QFileInfo(DisplayName(BaseName(m_path))).completeBaseName() + extension));
    if (chosen.isEmpty()) {
        return;
    }
    const std::string target = PathOfName(chosen);
    const std::string path = m_path;
    // The worker gets its own copies of the report and the paths, so it does not depend on what
    // the window holds while it runs.
    const std::optional<integrity::CheckReport> check = m_file->check;
    statusLabel->setText(QStringLiteral("Exporting …"));
    // A range of 0 to 0 makes the bar show activity without a measure, since the export does not
    // tell how far it is.
    progress->setRange(0, 0);
    progress->show();
    cancelButton->show();
    // Written whole or not at all: the file appears only once its records are complete.
    m_export.setFuture(QtConcurrent::run([json, path, target, check]() -> ExportEnd {
        // Errors are turned into a result on the worker. Left to escape, they would be thrown
        // again by result() in the handler that ends the export.
        try {
            // Only the CSV records can set this note. A JSON export leaves it empty and so ends as
            // a plain "Exported".
            std::string note;
            const std::string records =
                json ? JsonText(ReadRecord(path, check)) : CsvRecords(path, &note);
            analysis::WriteFileReplacing(target, records);
            // The analysis lists the windows up to the first damage: the message says where.
            return {true, QString::fromStdString(note).trimmed()};
        } catch (const realmedia::Error& error) {
            return {false, QString::fromStdString(error.what())};
        }
    }));
}

void InspectorWindow::Copy() {
    // The chosen findings when the table has the focus, else the picture.
    if (findingsView->hasFocus() && findingsView->selectionModel()->hasSelection()) {
        QStringList lines;
        for (const QModelIndex& row : findingsView->selectionModel()->selectedRows()) {
            QStringList cells;
            for (int column = 0; column < FindingsModel::Columns; ++column) {
                // The selected rows are numbered as the proxy orders them, so the cells are read
                // through the proxy too. That copies the rows the user sees, with tabs between
                // cells so that a spreadsheet can take them.
                cells << m_findingsProxy->index(row.row(), column).data().toString();
            }
            lines << cells.join(QLatin1Char('\t'));
        }
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return;
    }
    QApplication::clipboard()->setImage(plot->Image());
}

void InspectorWindow::Warn(const QString& text) {
    m_dialogs.Warn(this, windowTitle(), text);
}

QString InspectorWindow::LastFolder() const {
    return QSettings().value(QStringLiteral("inspector/folder")).toString();
}

void InspectorWindow::RememberFolder(const std::string& path) {
    // Keeps the folder and not the file: "/clips/a.rm" is stored as "/clips".
    QSettings().setValue(QStringLiteral("inspector/folder"),
                         QFileInfo(DisplayName(path)).absolutePath());
}

void InspectorWindow::closeEvent(QCloseEvent* event) {
    QSettings().setValue(QStringLiteral("inspector/geometry"), saveGeometry());
    // This only asks the running work to stop, so closing does not freeze the window. Waiting for
    // the read and the export is left to the destructor.
    Cancel();
    event->accept();
}

void InspectorWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Unless the proposal is accepted here, Qt does not deliver the drop to dropEvent().
    if (!DroppedPath(event->mimeData()).empty()) {
        event->acceptProposedAction();
    }
}

void InspectorWindow::dropEvent(QDropEvent* event) {
    const std::string path = DroppedPath(event->mimeData());
    if (path.empty()) {
        return;
    }
    event->acceptProposedAction();
    // A folder opens the collection view. A file is handed to OpenInspector() and not to this
    // window's own Open().
    if (IsFolder(path)) {
        OpenCollection(path);
    } else {
        OpenInspector(path);
    }
}

} // namespace ui

namespace ui {

void InspectorWindow::ShowPoint(double ms, QPoint at) {
    // Kept for two later uses: the rest timer asks for a picture at this time, and a newly arrived
    // picture calls this method again with both values.
    m_pointMs = ms;
    m_pointAt = at;
    if (!m_file || !m_file->realMedia || m_file->streams.empty()) {
        pointPanel->hide();
        return;
    }
    const auto clock = [](double t) {
        return QString::fromStdString(realmedia::FormatClock(static_cast<std::int32_t>(t)));
    };
    QStringList lines{QStringLiteral("Time %1").arg(clock(ms))};
    // The window under the pointer, of the bars shown.
    if (viewBox->currentIndex() == 0) {
        const plot::PlotData& shown = plot->Data();
        for (const plot::WindowBitrate& w : shown.windows) {
            // Each window includes its start and leaves out its end, so a time on the border
            // belongs to one window only. With windows of 5000 ms, 10000 falls in the one that
            // ends at 15000, not in the one that ends at 10000.
            if (ms >= w.endMs - shown.windowMs && ms < w.endMs) {
                lines << QStringLiteral("Window %1 to %2: %3 bit/s payload")
                             .arg(clock(w.endMs - shown.windowMs), clock(w.endMs))
                             .arg(w.bitrate);
                break;
            }
        }
    }
    // The frame of the chosen stream nearest in time.
    const int index =
        std::clamp(streamBox->currentIndex(), 0, static_cast<int>(m_file->streams.size()) - 1);
    const plot::StreamSelection& chosen =
        m_file->streams[static_cast<std::size_t>(index)].selection;
    for (const frames::StreamFrames& stream : m_file->frames) {
        // Both numbers must match, as substreams share a stream number. The test for an empty list
        // protects the call of front() below.
        if (stream.stream != chosen.stream || stream.substream != chosen.substream ||
            stream.frames.empty()) {
            continue;
        }
        const frames::Frame* nearest = &stream.frames.front();
        for (const frames::Frame& frame : stream.frames) {
            // The strict comparison keeps the earlier entry on a tie: at 1020 ms, with frames at
            // 1000 and 1040, the one at 1000 stays.
            if (std::abs(frame.timestampMs - ms) < std::abs(nearest->timestampMs - ms)) {
                nearest = &frame;
            }
        }
        lines << QStringLiteral("Frame %1 at %2: %3%4, %5 bytes%6")
                     .arg(nearest->number)
                     .arg(clock(nearest->timestampMs))
                     .arg(QLatin1Char(frames::PictureLetter(nearest->type)))
                     .arg(nearest->keyframe ? QStringLiteral(" (keyframe)") : QString())
                     .arg(nearest->bytes)
                     .arg(nearest->complete ? QString() : QStringLiteral(", incomplete"));
        break;
    }
    if (const Thumbnail* picture = strip->Nearest(ms)) {
        QPixmap pixmap(picture->path);
        // A picture that cannot be loaded adds no line and hides its label, so that an earlier
        // picture is not left standing for this time.
        if (!pixmap.isNull()) {
            pointPicture->setPixmap(pixmap.scaledToWidth(160, Qt::SmoothTransformation));
            lines << QStringLiteral("Picture: the keyframe at %1").arg(clock(picture->ms));
        }
        pointPicture->setVisible(!pixmap.isNull());
    } else {
        pointPicture->hide();
    }
    m_pointRest.start(); // once the pointer rests, the keyframe nearest it is asked for
    pointText->setText(lines.join(QLatin1Char('\n')));
    // The position below depends on the panel's width and height, so it must take its size from
    // the new text and picture first.
    pointPanel->adjustSize();
    // Beside the pointer, inside the plot.
    int x = at.x() + 16;
    // If the panel would pass the right edge, it goes to the left of the pointer. In a plot 800
    // wide, with the pointer at 700 and a panel of 180, 716 + 180 is too far, so x becomes 700 -
    // 16 - 180 = 504.
    if (x + pointPanel->width() > plot->width()) {
        x = std::max(0, at.x() - 16 - pointPanel->width());
    }
    // Centred on the pointer but kept inside the plot: at y 20 a panel 100 high would start at -30
    // and is put at 0. The inner max() keeps the upper limit from going below 0 when the panel is
    // taller than the plot, which std::clamp does not allow.
    const int y = std::clamp(at.y() - pointPanel->height() / 2, 0,
                             std::max(0, plot->height() - pointPanel->height()));
    pointPanel->move(x, y);
    pointPanel->show();
    pointPanel->raise();
}

void InspectorWindow::Decode() {
    if (m_path.empty() || !m_file || Busy() || m_decode.Running()) {
        return;
    }
    // All traces of an earlier decode go before the new one starts, since DecodeRecord() adds to
    // these lists and DecodeEnded() takes an empty summary as a sign of failure.
    m_decodeFindings.clear();
    m_decodeTimes.clear();
    m_decodeFailed.clear();
    m_decodeSummary.clear();
    plot->SetFailedFrames({});
    statusLabel->setText(
        QStringLiteral("Decoding every frame of %1 …").arg(DisplayName(BaseName(m_path))));
    progress->setRange(0, 0); // busy until korvane-report tells how far it is
    progress->show();
    cancelButton->show();
    cancelButton->setEnabled(true);
    decodeButton->setEnabled(false);
    // The "--" ends the options, so a path that begins with a dash is still taken as a file.
    m_decode.Start({"--check", "--decode", "--progress-lines", "--format", "json", "--", m_path});
}

// The check's record: its decode findings and the streams' figures.
void InspectorWindow::DecodeRecord(const QByteArray& line) {
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    if (record.contains(QLatin1String("error"))) {
        // The error text takes the place of the summary. When the run ends in failure,
        // DecodeEnded() gives it as the reason.
        m_decodeSummary = record.value(QLatin1String("error"))
                              .toObject()
                              .value(QLatin1String("message"))
                              .toString();
        return;
    }
    const QJsonObject check = record.value(QLatin1String("check")).toObject();
    for (const QJsonValue value : check.value(QLatin1String("findings")).toArray()) {
        const QJsonObject f = value.toObject();
        const QByteArray name = f.value(QLatin1String("code")).toString().toUtf8();
        if (!name.startsWith("decode")) {
            continue; // the check without decoding found these already
        }
        const std::optional<integrity::Code> code = integrity::CodeNamed(
            std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
        // A code name that CodeNamed() does not know is passed over, as a finding cannot be made
        // without a code.
        if (!code) {
            continue;
        }
        integrity::Finding finding;
        finding.code = *code;
        const QString severity = f.value(QLatin1String("severity")).toString();
        // Any other word counts as Info, the mildest level, which is not marked on the plot.
        finding.severity = severity == QLatin1String("error")     ? integrity::Severity::Error
                           : severity == QLatin1String("warning") ? integrity::Severity::Warning
                                                                  : integrity::Severity::Info;
        // A finding without a numeric offset keeps none, so that it does not appear to lie at the
        // start of the file.
        if (f.value(QLatin1String("offset")).isDouble()) {
            finding.offset =
                static_cast<std::uint64_t>(f.value(QLatin1String("offset")).toInteger());
        }
        finding.message = f.value(QLatin1String("message")).toString().toStdString();
        // The frame's own time when the finding gives it, else the time of its offset.
        std::optional<std::int32_t> ms;
        if (f.value(QLatin1String("ms")).isDouble()) {
            ms = static_cast<std::int32_t>(f.value(QLatin1String("ms")).toInteger());
        } else {
            ms = TimeOfFinding(*m_file, finding);
        }
        // Errors and warnings with a known time are marked on the plot. The rest still go into the
        // table.
        if (ms && finding.severity != integrity::Severity::Info) {
            m_decodeFailed.push_back(*ms);
        }
        m_decodeFindings.push_back(std::move(finding));
        // Added even when the time is unknown, so that the list stays in step with the findings.
        m_decodeTimes.push_back(ms);
    }
    std::int64_t frames = 0;
    std::int64_t errors = 0;
    std::int64_t concealed = 0;
    const QJsonObject decode = check.value(QLatin1String("decode")).toObject();
    // The figures are summed over all streams, and a missing one counts as 0.
    for (const QJsonValue value : decode.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        frames += stream.value(QLatin1String("frames")).toInteger();
        errors += stream.value(QLatin1String("errors")).toInteger();
        concealed += stream.value(QLatin1String("concealed")).toInteger();
    }
    // With 500 frames, 2 errors and 3 concealed, the text says that 2 of the 500 fail and 3 decode
    // with damage hidden. Only when both counts are 0 does it say that all decode.
    m_decodeSummary =
        errors + concealed == 0
            ? QStringLiteral("Decoded: all %1 decode.").arg(CountText(frames, "frame", "frames"))
            : QStringLiteral("Decoded: %1 of %2 fail, %3 decode with damage hidden.")
                  .arg(errors)
                  .arg(CountText(frames, "frame", "frames"))
                  .arg(concealed);
}

void InspectorWindow::DecodeEnded(bool whole, int exitCode) {
    progress->hide();
    cancelButton->hide();
    decodeButton->setEnabled(m_file && m_file->realMedia);
    // Tested before the exit status, because a run stopped by the user would otherwise be reported
    // as a failed one.
    if (m_decode.Cancelled()) {
        statusLabel->setText(QStringLiteral("Decode cancelled"));
        return;
    }
    // The check's status is 3 for a damaged file, 0 for a sound one; anything else failed.
    if (!whole || m_decodeSummary.isEmpty() || (exitCode != 0 && exitCode != 3)) {
        // The summary holds the tool's own error message if it sent one; if no record came, the
        // run's error output is used.
        const QString why = m_decodeSummary.isEmpty() ? m_decode.Errors() : m_decodeSummary;
        statusLabel->setText(QStringLiteral("The decode failed"));
        Warn(QStringLiteral("The decode check of %1 failed (status %2). %3")
                 .arg(DisplayName(BaseName(m_path)))
                 .arg(exitCode)
                 .arg(why));
        return;
    }
    statusLabel->setText(m_decodeSummary);
    plot->SetFailedFrames(m_decodeFailed);
    // The table is filled again at this point, so decode findings appear together at the end and
    // not one by one during the run.
    FillFindings();
    if (!m_decodeFindings.empty()) {
        tabs->setCurrentIndex(0);
    }
}

} // namespace ui
