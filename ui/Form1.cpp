// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Form1.h"

#include "analysis/AnalysisFile.h"
#include "analysis/Histogram.h"
#include "analysis/RangeDistribution.h"
#include "realmedia/Caption.h"
#include "realmedia/Error.h"
#include "realmedia/HeaderReport.h"
#include "realmedia/NumberText.h"
#include "realmedia/ReadHeader.h"
#include "ui/AnsiText.h"
#include "ui/Dialogs.h"
#include "ui/Drops.h"
#include "ui/Openers.h"
#include "ui/PictureBox.h"
#include "ui/Twips.h"
#include "ui/frmHisto.h"
#include "ui/mdlOpenFile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextOption>

#include <functional>
#include <new>
#include <optional>
#include <vector>

namespace ui {

namespace {

// The clock is consulted only every so many packets or windows, so that the loop stays cheap.
constexpr int kCallsPerCheck = 256;

// The list lines hold tab characters between their columns; they are drawn at tab stops wide
// enough for the widest time and bitrate texts, so that the columns line up.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        const QFontMetricsF metrics(item.font);
        const qreal gap = metrics.horizontalAdvance(QStringLiteral("    "));
        const qreal first = metrics.horizontalAdvance(QStringLiteral("Time :  00:00:00.000")) + gap;
        const qreal second =
            first + metrics.horizontalAdvance(QStringLiteral("Bitrate :  0000000  Bits/s")) + gap;
        QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
        textOption.setWrapMode(QTextOption::NoWrap);
        textOption.setTabArray({first, second});

        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const bool selected = (item.state & QStyle::State_Selected) != 0;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(QPalette::Normal,
                                           selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRectF(textRect).adjusted(2, 0, 0, 0), text, textOption);
        painter->restore();
    }
};

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

// A context menu that opens without an event loop of its own (QMenu::popup, never exec): while it
// is open, the analysis, which gives the event loop its turns, goes on.
void PopUpMenus(QWidget& widget, std::function<QMenu*(QWidget&)> make) {
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&widget, &QWidget::customContextMenuRequested, &widget,
                     [&widget, make = std::move(make)](const QPoint& at) {
                         QMenu* menu = make(widget);
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->popup(widget.mapToGlobal(at));
                     });
}

// The widget's actions, as Qt::ActionsContextMenu lists them.
void PopUpActions(QWidget& widget) {
    PopUpMenus(widget, [](QWidget& owner) {
        auto* menu = new QMenu(&owner);
        menu->addActions(owner.actions());
        return menu;
    });
}

template <typename Box>
void PopUpStandardMenu(Box& box) {
    PopUpMenus(box,
               [](QWidget& owner) { return static_cast<Box&>(owner).createStandardContextMenu(); });
}

QLineEdit* NewTextBox(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    SetAnsiText(box, text);
    PopUpStandardMenu(*box);
    return box;
}

QPlainTextEdit* NewMultiLineBox(QWidget* parent, const char* name, QRect geometry) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Tab moves the focus, as in a dialog: a tab character never reaches the analysis file.
    box->setTabChangesFocus(true);
    PopUpStandardMenu(*box);
    box->setGeometry(geometry);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return box;
}

// A multi-line box of the Windows kind puts its tab stops every eight average characters.
void SetTabStops(QPlainTextEdit* box) {
    box->setTabStopDistance(8 * QFontMetricsF(box->font()).averageCharWidth());
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    SetAnsiText(label, caption);
    return label;
}

// The file a drop brings: its first URL when that names a local file, else "" (a folder, a web
// address, text).
std::string DroppedFile(const QMimeData* data) {
    const std::string path = DroppedPath(data);
    return IsFolder(path) ? std::string() : path;
}

// The folder a drop brings, for the collection view when the program has one; else "".
std::string DroppedFolder(const QMimeData* data) {
    if (!WindowOpeners().collection) {
        return {};
    }
    const std::string path = DroppedPath(data);
    return IsFolder(path) ? path : std::string();
}

// The path line of the header report: the name in the code page of the report's other texts,
// or its bytes as they are when it is no text of the file system's encoding.
std::string PathLine(const std::string& path) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    return QFile::encodeName(name).toStdString() == path ? UserCodec().Encode(name) : path;
}

std::vector<std::int32_t> ItemData(const QListWidget* list) {
    std::vector<std::int32_t> bitrates;
    bitrates.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) {
        bitrates.push_back(list->item(i)->data(Qt::UserRole).value<std::int32_t>());
    }
    return bitrates;
}

// "1 packet", "2 packets".
std::string Packets(std::int64_t count) {
    return realmedia::DecimalText(count) + (count == 1 ? " packet" : " packets");
}

// Where the analysis stopped short of the file's packets, and why; the packets counted as the
// check counts them.
std::string StoppedText(const analysis::ScanStop& stop, std::int32_t packetCount) {
    using Reason = analysis::ScanStop::Reason;
    const std::int64_t before = std::max<std::int64_t>(stop.packetsFound - stop.packetsAfter, 0);
    const bool countReached = before >= packetCount;
    std::string text = "The analysis stopped at byte " +
                       realmedia::DecimalText(static_cast<std::int64_t>(stop.offset)) + ", after ";
    text += stop.reason == Reason::Count && countReached
                ? std::string("the ")
                : realmedia::DecimalText(before) + " of the ";
    text += Packets(packetCount) + " the header announces";
    switch (stop.reason) {
    case Reason::Damaged:
        text += ": the packet there is damaged.";
        break;
    case Reason::Cut:
        text += ": the file is cut inside a packet there.";
        break;
    case Reason::Count:
        text += countReached ? ", yet the data section holds more."
                             : ": the data section holds no more.";
        break;
    }
    if (stop.packetsAfter > 0) {
        text += " The file holds " + Packets(stop.packetsAfter) +
                " after that point, which the windows do not show.";
    }
    return text + " The check (korvane-report --check) tells more.";
}

} // namespace

Form1::Form1(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs),
      m_decimalSeparator(UserCodec().Encode(QLocale::system().decimalPoint())) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(realmedia::kProgramCaption.data(),
                                       static_cast<qsizetype>(realmedia::kProgramCaption.size())));
    // The layout is measured for the Windows dialog font, MS Sans Serif at 8 points; Arial at
    // that size (Liberation Sans on Linux) has the same widths, so every caption fits its place.
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);
    CreateControls();
    setFixedSize(Twips(11280), Twips(8715));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Files dropped anywhere on the window reach the window itself, not the text boxes under the
    // pointer.
    setAcceptDrops(true);
    for (QWidget* box : std::initializer_list<QWidget*>{Text1, Text2, Text3, Text4, Text5}) {
        box->setAcceptDrops(false);
    }
    List1->setFocus();
    CreateViewActions();
    Form_Load();
}

Form1::~Form1() = default;

void Form1::CreateViewActions() {
    // Reached by their keys and by the window's context menu; the window itself gains no control.
    m_inspect = new QAction(QStringLiteral("Inspect the file…"), this);
    m_inspect->setObjectName(QStringLiteral("mnuInspect"));
    m_inspect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_inspect, &QAction::triggered, this, [this] {
        if (const std::string path = PathTextOf(Text1); !path.empty()) {
            OpenInspector(path);
        }
    });
    m_collection = new QAction(QStringLiteral("Collection view…"), this);
    m_collection->setObjectName(QStringLiteral("mnuCollection"));
    m_collection->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(m_collection, &QAction::triggered, this, [] { OpenCollection(""); });
    addActions({m_inspect, m_collection});
    PopUpActions(*this);
}

void Form1::CreateControls() {
    // In tab order; positions in twips from the client area (or from Frame1 for Text2).
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(TwipsRect(240, 4800, 6135, 2985));
    List1->setUniformItemSizes(true);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List1->setItemDelegate(new TabStopDelegate(List1));

    Text1 = NewTextBox(this, "Text1", "", TwipsRect(240, 120, 5175, 300));
    Command6 =
        NewButton(this, "Command6", QStringLiteral("Analyse"), TwipsRect(4560, 8040, 1335, 495));
    Command1 = NewButton(this, "Command1", QStringLiteral("..."), TwipsRect(5520, 120, 615, 315));

    Frame1 = new QGroupBox(QStringLiteral("Header File"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwipsRect(240, 720, 6135, 3855));
    Text2 = NewMultiLineBox(Frame1, "Text2", TwipsRect(120, 240, 5895, 3495));
    QFont reportFont(QStringLiteral("Arial"));
    reportFont.setPointSizeF(8.25);
    reportFont.setWeight(QFont::Normal);
    reportFont.setItalic(false);
    reportFont.setUnderline(false);
    reportFont.setStrikeOut(false);
    Text2->setFont(reportFont);
    SetTabStops(Text2);

    Text3 = NewTextBox(this, "Text3", "1", TwipsRect(8280, 960, 615, 285));
    LbMinBitrate = NewLabel(this, "LbMinBitrate", "", TwipsRect(8280, 2160, 1215, 255));
    LbMaxBitrate = NewLabel(this, "LbMaxBitrate", "", TwipsRect(8280, 2760, 1215, 255));
    LbAvgBitrate = NewLabel(this, "LbAvgBitrate", "", TwipsRect(8280, 3360, 1215, 255));
    Command2 = NewButton(this, "Command2", QStringLiteral("Show Histogram"),
                         TwipsRect(2760, 8040, 1575, 495));
    Text4 = NewTextBox(this, "Text4", "10", TwipsRect(8280, 1440, 615, 285));
    Command3 =
        NewButton(this, "Command3", QStringLiteral("Percent"), TwipsRect(6840, 8040, 1335, 495));
    Text5 = NewMultiLineBox(this, "Text5", TwipsRect(6600, 4800, 4455, 3015));
    SetTabStops(Text5);
    Label1 = NewLabel(this, "Label1", "Min bitrate :", TwipsRect(6720, 2160, 1095, 375));
    Label2 = NewLabel(this, "Label2", "Max bitrate :", TwipsRect(6720, 2760, 1095, 375));
    Label3 = NewLabel(this, "Label3", "Avg bitrate :", TwipsRect(6720, 3360, 1095, 255));
    Label4 = NewLabel(this, "Label4", "bits/s", TwipsRect(9840, 2160, 495, 255));
    Label5 = NewLabel(this, "Label5", "bits/s", TwipsRect(9840, 2760, 495, 255));
    Label6 = NewLabel(this, "Label6", "bits/s", TwipsRect(9840, 3360, 495, 255));
    Label7 = NewLabel(this, "Label7", "Window size :", TwipsRect(6720, 960, 1215, 255));
    Label8 = NewLabel(this, "Label8", "Number of range :", TwipsRect(6720, 1440, 1335, 255));
    Label9 = NewLabel(this, "Label9", "sec", TwipsRect(9120, 960, 375, 255));
    Command4 = NewButton(this, "Command4", QStringLiteral("Save Analyse"),
                         TwipsRect(9000, 4080, 1575, 495));
    LbProgressBitrate = NewLabel(this, "LbProgressBitrate", "", TwipsRect(360, 8160, 1935, 255));
    LbProgressPercent = NewLabel(this, "LbProgressPercent", "", TwipsRect(8520, 8160, 2175, 255));

    QWidget* const order[] = {List1,    Text1, Command6, Command1, Text2,   Text3,
                              Command2, Text4, Command3, Text5,    Command4};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
}

void Form1::Form_Load() {
    EnableAnalysisButtons(false);
}

void Form1::closeEvent(QCloseEvent* event) {
    // A scan that is running stops at its next turn of the event loop.
    m_closing = true;
    if (m_histo) {
        m_histo->close();
    }
    event->accept();
}

template <typename Action>
void Form1::RunAction(const Action& action) {
    if (m_busy) {
        return;
    }
    m_busy = true;
    try {
        action();
    } catch (const realmedia::Error& error) {
        m_dialogs.Message(this, MessageText(error.what()), QStringLiteral("Error"),
                          MessageIcon::Warning);
    } catch (const std::bad_alloc&) {
        m_dialogs.Message(this, QStringLiteral("Out of memory: not enough memory for this action"),
                          QStringLiteral("Error"), MessageIcon::Warning);
    }
    m_busy = false;
}

void Form1::Command1_Click() {
    RunAction([this] { ChooseAndReadHeader(); });
}

void Form1::Command6_Click() {
    RunAction([this] { Analyse(); });
}

void Form1::Command3_Click() {
    RunAction([this] { Percent(); });
}

void Form1::Command2_Click() {
    RunAction([this] { ShowHistogram(); });
}

void Form1::Command4_Click() {
    RunAction([this] { SaveAnalyse(); });
}

void Form1::OpenFile(const std::string& path) {
    RunAction([this, &path] { ShowChosenFile(path); });
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFolder(event->mimeData()).empty() ||
        (!m_busy && !DroppedFile(event->mimeData()).empty())) {
        event->acceptProposedAction();
    }
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFolder(event->mimeData()).empty() ||
        (!m_busy && !DroppedFile(event->mimeData()).empty())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void Form1::dropEvent(QDropEvent* event) {
    if (const std::string folder = DroppedFolder(event->mimeData()); !folder.empty()) {
        event->acceptProposedAction();
        QMetaObject::invokeMethod(
            this, [folder] { OpenCollection(folder); }, Qt::QueuedConnection);
        return;
    }
    const std::string file = DroppedFile(event->mimeData());
    if (m_busy || file.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Once the file manager has its answer: a message box must not keep the drag waiting.
    QMetaObject::invokeMethod(
        this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
}

void Form1::EnableAnalysisButtons(bool enabled) {
    Command2->setEnabled(enabled);
    Command3->setEnabled(enabled);
    Command4->setEnabled(enabled);
}

frmHisto* Form1::Histogram() {
    if (!m_histo) {
        // Without an owner: the histogram window comes and goes on its own.
        m_histo = std::make_unique<frmHisto>();
        // The same keys and context menu as here, around the picture (whose own menu stays).
        m_histo->addActions({m_inspect, m_collection});
        PopUpActions(*m_histo);
    }
    return m_histo.get();
}

void Form1::ChooseAndReadHeader() {
    // "All files" too: .ra files may hold RealMedia.
    const QString chosen = m_dialogs.ChooseFile(
        this, QStringLiteral("Real Media File (*.rm,*.rmvb)|*.rm;*.rmvb|All files (*)|*"),
        QStringLiteral("Choose Source File"),
        OpenDialogFolder(QCoreApplication::applicationDirPath()));
    ShowChosenFile(QFile::encodeName(chosen).toStdString());
}

void Form1::ShowChosenFile(const std::string& chosen) {
    SetPathText(Text1, chosen);
    EnableAnalysisButtons(false);
    if (Text1->text().isEmpty()) {
        return; // the previous report, list and results stay on screen
    }
    SetAnsiText(Text2, "");
    List1->clear();
    SetAnsiText(Text5, "");
    for (QLabel* label :
         {LbAvgBitrate, LbMinBitrate, LbMaxBitrate, LbProgressBitrate, LbProgressPercent}) {
        SetAnsiText(label, "");
    }
    ReadFileHeader(PathTextOf(Text1));
}

void Form1::ReadFileHeader(const std::string& path) {
    // The file is opened by its name in the file system; the report shows that name in the code
    // page of its other texts.
    realmedia::ReportSettings settings;
    settings.decimalSeparator = m_decimalSeparator;
    settings.pathLine = PathLine(path);
    std::string report;
    realmedia::ReadHeader(realmedia::Input::Open(path), 0, report, m_params, settings, m_analysed);
    SetAnsiText(Text2, report);
}

void Form1::TellWhatTheAnalysisMissed(const analysis::Analysis& done) {
    if (!done.scanned) {
        return;
    }
    std::string text = realmedia::NoVideoText(m_analysed);
    if (done.stopped) {
        text += (text.empty() ? "" : "\n\n") + StoppedText(*done.stopped, m_params.packetCount);
    }
    if (text.empty()) {
        return;
    }
    const MessageIcon icon = done.stopped ? MessageIcon::Warning : MessageIcon::Information;
    // Where the scan stopped short, the inspector shows the damage and can mend it.
    if (done.stopped && WindowOpeners().inspect) {
        if (m_dialogs.MessageOffering(this, MessageText(text), QStringLiteral("Analyse"), icon,
                                      QStringLiteral("&Inspect…"))) {
            OpenInspector(PathTextOf(Text1));
        }
        return;
    }
    m_dialogs.Message(this, MessageText(text), QStringLiteral("Analyse"), icon);
}

void Form1::Analyse() {
    if (Text1->text().isEmpty()) {
        m_dialogs.Message(this, QStringLiteral("select a file to analyse"), QStringLiteral("Error"),
                          MessageIcon::Warning);
        return;
    }
    const std::int16_t windowSize =
        analysis::WindowSizeFromText(AnsiTextOf(Text3), m_decimalSeparator);
    m_packetsRead = m_packetsShown = 0;
    m_callsSinceCheck = 0;
    m_sinceTurn.start();
    analysis::AnalysisRequest request;
    request.windowSeconds = windowSize;
    request.observer = this;
    analysis::Analysis done;
    try {
        // The list, the labels and the histogram are this window's: they are written as the
        // scan reports, and nothing is taken from the collected result.
        // The file is opened only when the scan reads it, after the list is cleared.
        const std::string path = PathTextOf(Text1);
        std::optional<realmedia::Input> input;
        const auto open = [&]() -> const realmedia::Input& {
            if (!input) {
                input.emplace(realmedia::Input::Open(path));
            }
            return *input;
        };
        done = analysis::RunAnalysis(open, m_params, request);
    } catch (...) {
        ShowScanProgress(); // the message box repaints the window
        throw;
    }
    if (done.scanned) {
        ShowScanProgress();
        if (m_closing) {
            return;
        }
        GiveTurn();
    }
    EnableAnalysisButtons(true);
    Percent();
    if (m_closing) {
        return;
    }
    ShowHistogram();
    TellWhatTheAnalysisMissed(done);
}

void Form1::Scaled(const analysis::HistogramScale& scale) {
    Histogram()->picHistoR->SetScale(scale.width, scale.height);
}

void Form1::Cleared() {
    List1->clear();
    Histogram()->picHistoR->Clear();
}

void Form1::WindowClosed(const analysis::WindowLine& window) {
    // The line is made of fixed texts and digits, the same in every code page.
    auto* item = new QListWidgetItem(QString::fromLatin1(window.text));
    item->setData(Qt::UserRole, QVariant::fromValue<std::int32_t>(window.itemData));
    List1->addItem(item);
    PictureBox* picture = Histogram()->picHistoR;
    const analysis::BarLine bar =
        analysis::WindowBar(window.barNumber, window.bitrate, picture->ScaleHeight());
    picture->DrawLine(bar.x, bar.bottom, bar.x, bar.top);
}

bool Form1::PacketRead(std::int32_t packetsRead, std::int32_t packetCount) {
    m_packetsRead = packetsRead;
    m_packetCount = packetCount;
    if (!TurnDue(packetsRead == packetCount)) {
        return true;
    }
    ShowScanProgress();
    GiveTurn();
    return !m_closing;
}

void Form1::Finished(std::optional<std::int32_t> minBitrate,
                     std::optional<std::int32_t> maxBitrate) {
    // No window listed: both labels are empty.
    SetAnsiText(LbMaxBitrate, maxBitrate ? realmedia::DecimalText(*maxBitrate) : "");
    SetAnsiText(LbMinBitrate, minBitrate ? realmedia::DecimalText(*minBitrate) : "");
}

void Form1::ShowScanProgress() {
    if (m_packetsRead == m_packetsShown) {
        return; // no packet counted since: the label already says so
    }
    m_packetsShown = m_packetsRead;
    SetAnsiText(LbProgressBitrate,
                analysis::ScanProgressText(m_packetsRead, m_packetCount, m_decimalSeparator));
}

bool Form1::TurnDue(bool last) {
    if (last) {
        return true;
    }
    if (++m_callsSinceCheck < kCallsPerCheck) {
        return false;
    }
    m_callsSinceCheck = 0;
    return m_sinceTurn.elapsed() >= m_turnInterval.count();
}

void Form1::GiveTurn() {
    QCoreApplication::processEvents();
    m_sinceTurn.start();
}

void Form1::Percent() {
    const std::vector<std::int32_t> bitrates = ItemData(List1);
    if (bitrates.empty()) {
        return; // nothing is read and nothing changes
    }
    const auto windows = static_cast<std::int32_t>(bitrates.size());
    // The controls are the working memory: the number of ranges and the minimum are read from
    // their texts, the number of ranges once for the whole run.
    const double ranges =
        realmedia::ParseNumber(AnsiTextOf(Text4), m_decimalSeparator, "the number of ranges");
    const double minBitrate =
        realmedia::ParseNumber(AnsiTextOf(LbMinBitrate), m_decimalSeparator, "the minimum bitrate");
    std::int32_t counted = -1;
    std::int32_t shown = -1;
    const auto showProgress = [&] {
        if (counted != shown) {
            shown = counted;
            SetAnsiText(LbProgressPercent,
                        analysis::PercentProgressText(counted, windows, m_decimalSeparator));
        }
    };
    m_callsSinceCheck = 0;
    m_sinceTurn.start();
    std::optional<analysis::PercentResult> result;
    try {
        result = analysis::ComputePercent(bitrates, minBitrate, ranges, m_params.videoAvgBitrate,
                                          m_decimalSeparator, [&](std::int32_t index) {
                                              counted = index;
                                              if (TurnDue(index == windows - 1)) {
                                                  showProgress();
                                                  GiveTurn();
                                              }
                                          });
    } catch (...) {
        showProgress();
        throw;
    }
    if (!result) {
        return;
    }
    SetAnsiText(LbAvgBitrate, result->avgText);
    SetAnsiText(Text5, result->rangeText);
    SetAnsiText(LbProgressPercent, result->progressText);
}

void Form1::ShowHistogram() {
    frmHisto* window = Histogram();
    window->show();
    window->raise();
    window->activateWindow();
}

void Form1::SaveAnalyse() {
    analysis::AnalysisSnapshot snapshot;
    snapshot.path = PathTextOf(Text1);
    snapshot.report = AnsiTextOf(Text2);
    snapshot.windowSize = AnsiTextOf(Text3);
    snapshot.ranges = AnsiTextOf(Text4);
    snapshot.rangeText = AnsiTextOf(Text5);
    snapshot.minBitrate = AnsiTextOf(LbMinBitrate);
    snapshot.maxBitrate = AnsiTextOf(LbMaxBitrate);
    snapshot.avgBitrate = AnsiTextOf(LbAvgBitrate);
    snapshot.listLines.reserve(static_cast<std::size_t>(List1->count()));
    for (int i = 0; i < List1->count(); ++i) {
        snapshot.listLines.push_back(List1->item(i)->text().toLatin1().toStdString());
    }
    const std::string fileName = analysis::SaveAnalysis(snapshot);
    m_dialogs.Message(this,
                      QStringLiteral("File : ") + QFile::decodeName(fileName.c_str()) +
                          QStringLiteral(" saved !"),
                      QStringLiteral("File Saved"), MessageIcon::Information);
}

} // namespace ui
