// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/CopyDialog.h"

#include "ui/Openers.h"
#include "ui/common/CountText.h"
#include "ui/common/Records.h"

#include "integrity/Codes.h"
#include "remux/Remux.h"
#include "repair/Repair.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <map>
#include <optional>

namespace ui {

namespace {

// One change of a copy as korvane-report's text lists it:
// "changed PROP num_packets at 44: 538 -> 521".
QString ChangeText(const QJsonValue& change) {
    const QJsonObject c = change.toObject();
    // A JSON number is shown as an integer; anything else, null or a missing member included,
    // reads "none", so a field that had no value before gives "none -> 521".
    const auto value = [](const QJsonValue& v) {
        return v.isDouble() ? QString::number(v.toInteger()) : QStringLiteral("none");
    };
    QString text = QStringLiteral("changed ") + c.value(QLatin1String("chunk")).toString();
    // The stream is named only when the record gives its number; stream 0 is a number too and is
    // shown, which a test for a nonzero value would miss.
    if (c.value(QLatin1String("stream")).isDouble()) {
        text += QStringLiteral(" stream %1").arg(c.value(QLatin1String("stream")).toInteger());
    }
    return text + QStringLiteral(" %1 at %2: %3 -> %4")
                      .arg(c.value(QLatin1String("field")).toString())
                      .arg(c.value(QLatin1String("offset")).toInteger())
                      .arg(value(c.value(QLatin1String("before"))),
                           value(c.value(QLatin1String("after"))));
}

// The outcome of a record's "repair" member; none when it names none the program knows.
std::optional<repair::Outcome> OutcomeOf(const QString& name) {
    if (name == QLatin1String("repaired")) {
        return repair::Outcome::Repaired;
    }
    if (name == QLatin1String("cannot-repair")) {
        return repair::Outcome::CannotRepair;
    }
    if (name == QLatin1String("nothing-to-repair")) {
        return repair::Outcome::NothingToRepair;
    }
    return std::nullopt;
}

// The folder below below that holds path, "" when it is below none.
std::string FolderBelow(const std::string& path, const std::string& below) {
    std::string prefix = below;
    // The prefix is compared with its slash, so that "/in" does not hold "/input/a.rm". The search
    // from position 0 backwards makes rfind a plain test of how path begins.
    if (prefix.empty() || path.rfind(prefix.back() == '/' ? prefix : prefix + '/', 0) != 0) {
        return {};
    }
    if (prefix.back() != '/') {
        prefix += '/';
    }
    // With below "/in", the path "/in/s/t/a.rm" leaves "s/t/a.rm" here and gives "s/t"; "/in/a.rm"
    // leaves no slash and gives "", the same answer as for a file that is not below at all.
    const std::string rest = path.substr(prefix.size());
    const std::size_t slash = rest.rfind('/');
    return slash == std::string::npos ? std::string() : rest.substr(0, slash);
}

// What is done to the files, in the words of the status line: "Repairing", "repaired".
QString DoingWord(CopyKind kind) {
    return kind == CopyKind::Repair ? QStringLiteral("Repairing") : QStringLiteral("Remuxing");
}
QString DoneWord(CopyKind kind) {
    return kind == CopyKind::Repair ? QStringLiteral("repaired") : QStringLiteral("remuxed");
}

// The words of a --repair record; written tells whether it wrote the copy.
QStringList RepairLines(const QJsonObject& record, const QString& name, const std::string& copy,
                        bool& written) {
    QStringList lines;
    const QJsonObject repair = record.value(QLatin1String("repair")).toObject();
    const std::optional<repair::Outcome> outcome =
        OutcomeOf(repair.value(QLatin1String("outcome")).toString());
    // An error member wins over whatever outcome the record has; written then stays as the caller
    // set it.
    if (record.contains(QLatin1String("error"))) {
        lines << name + QStringLiteral(": cannot repair: ") +
                     record.value(QLatin1String("error"))
                         .toObject()
                         .value(QLatin1String("message"))
                         .toString();
    } else if (outcome == repair::Outcome::Repaired) {
        // Of all the branches only this one sets written, and AddRecord counts and offers a copy
        // by it alone.
        written = true;
        const QJsonObject after = repair.value(QLatin1String("check_after")).toObject();
        lines << QStringLiteral("%1: repaired into %2; kept %3 packets, dropped %4 (%5 bytes); "
                                "check of the copy: %6")
                     .arg(name, DisplayName(copy))
                     .arg(repair.value(QLatin1String("packets_kept")).toInteger())
                     .arg(repair.value(QLatin1String("packets_dropped")).toInteger())
                     .arg(repair.value(QLatin1String("bytes_dropped")).toInteger())
                     .arg(after.value(QLatin1String("verdict")).toString());
        const QJsonObject duration = repair.value(QLatin1String("duration_ms")).toObject();
        // The line is left out when the record has no duration_ms object, since toObject() of a
        // missing member is empty.
        if (!duration.isEmpty()) {
            lines << QStringLiteral("    duration %1 ms → %2 ms")
                         .arg(duration.value(QLatin1String("before")).toInteger())
                         .arg(duration.value(QLatin1String("after")).toInteger());
        }
        for (const QJsonValue change : repair.value(QLatin1String("changes")).toArray()) {
            lines << QStringLiteral("    ") + ChangeText(change);
        }
        QStringList left;
        for (const QJsonValue value : repair.value(QLatin1String("left")).toArray()) {
            // The bytes need a variable of their own: the string_view given to CodeNamed points
            // into them and must not outlive them.
            const QByteArray codeName = value.toString().toUtf8();
            const std::optional<integrity::Code> code = integrity::CodeNamed(
                std::string_view(codeName.constData(), static_cast<std::size_t>(codeName.size())));
            if (code) {
                // A code the program knows is written as CodeName spells it, whatever spelling
                // CodeNamed accepted.
                const std::string_view known = integrity::CodeName(*code);
                left << QString::fromLatin1(known.data(), static_cast<qsizetype>(known.size()));
            } else {
                left << value.toString(); // a code of a newer program
            }
        }
        if (!left.isEmpty()) {
            lines << QStringLiteral("    not mended: ") + left.join(QStringLiteral(", "));
        }
    } else if (outcome == repair::Outcome::CannotRepair) {
        lines << name + QStringLiteral(": cannot repair: ") +
                     repair.value(QLatin1String("reason")).toString();
    } else {
        lines << name + QStringLiteral(": nothing to repair");
    }
    return lines;
}

// "clip.rm: remuxed into mkv/clip.mkv: 2 tracks, 538 frames, 0 dropped, 509799 bytes, 0.05 s",
// then a line for each frame left out and each stream that is no track, as the text of
// korvane-report --remux has them.
QStringList RemuxLines(const QJsonObject& record, const QString& name, const std::string& copy,
                       bool& written) {
    QStringList lines;
    // The early return leaves written untouched, so a file that failed gets its one line and no
    // copy to open.
    if (record.contains(QLatin1String("error"))) {
        lines << name + QStringLiteral(": cannot remux: ") +
                     record.value(QLatin1String("error"))
                         .toObject()
                         .value(QLatin1String("message"))
                         .toString();
        return lines;
    }
    const QJsonObject remux = record.value(QLatin1String("remux")).toObject();
    written = true;
    const qint64 tracks = remux.value(QLatin1String("tracks")).toInteger();
    const qint64 dropped = remux.value(QLatin1String("dropped_total")).toInteger();
    lines << QStringLiteral("%1: remuxed into %2: %3, %4 frames, %5 dropped, %6 bytes, %7 s")
                 .arg(name, DisplayName(copy), CountText(tracks, "track", "tracks"))
                 .arg(remux.value(QLatin1String("frames")).toInteger())
                 .arg(dropped)
                 .arg(remux.value(QLatin1String("bytes")).toInteger())
                 .arg(remux.value(QLatin1String("seconds")).toDouble(), 0, 'f', 2);
    // The array may hold fewer frames than dropped_total, which is why the total is read apart and
    // not taken from the array's size.
    const QJsonArray listed = remux.value(QLatin1String("dropped")).toArray();
    for (const QJsonValue value : listed) {
        const QJsonObject d = value.toObject();
        QString line = QStringLiteral("    dropped: stream %1")
                           .arg(d.value(QLatin1String("stream")).toInteger());
        // Substreams count from 0 in the record and from 1 in the text: 0 is shown as "substream
        // 1". The stream's own number is shown as it is.
        if (d.value(QLatin1String("substream")).isDouble()) {
            line += QStringLiteral(" substream %1")
                        .arg(d.value(QLatin1String("substream")).toInteger() + 1);
        }
        lines << line + QStringLiteral(" at %1 ms, packet at %2: not whole")
                            .arg(d.value(QLatin1String("time_ms")).toInteger())
                            .arg(d.value(QLatin1String("offset")).toInteger());
    }
    // With a dropped_total of 25 and 20 frames listed, the line says "… and 5 more dropped"; when
    // all are listed there is no such line.
    if (dropped > listed.size()) {
        lines << QStringLiteral("    … and %1 more dropped").arg(dropped - listed.size());
    }
    for (const QJsonValue value : remux.value(QLatin1String("left_out")).toArray()) {
        lines << QStringLiteral("    not a track: ") +
                     value.toObject().value(QLatin1String("why")).toString();
    }
    return lines;
}

} // namespace

// Builds the controls and ties them to the process; nothing runs before Start. From then on the
// process's signals drive the dialog: standard output fills the list through ReadRecords, standard
// error feeds the bar and the error text through ReadErrors, and the end of a run reaches Ended.
// The widgets have the dialog as their parent, directly or through the button box and layout, and
// go with it.
CopyDialog::CopyDialog(CopyKind kind, QWidget* parent) : QDialog(parent), m_kind(kind) {
    // The controls' names say what the dialog does: "repairStatus", "remuxStatus".
    const QString prefix =
        kind == CopyKind::Repair ? QStringLiteral("repair") : QStringLiteral("remux");
    setObjectName(prefix + QStringLiteral("Dialog"));
    setWindowTitle(kind == CopyKind::Repair ? QStringLiteral("Repair — Korvane")
                                            : QStringLiteral("Remux into Matroska — Korvane"));
    auto* layout = new QVBoxLayout(this);
    status = new QLabel(this);
    status->setObjectName(prefix + QStringLiteral("Status"));
    status->setWordWrap(true);
    progress = new QProgressBar(this);
    progress->setObjectName(prefix + QStringLiteral("Progress"));
    results = new QListWidget(this);
    results->setObjectName(prefix + QStringLiteral("Results"));
    results->setWordWrap(true);
    results->setMinimumSize(560, 220);
    auto* buttons = new QDialogButtonBox(this);
    // The reject role only places the button: the box's rejected signal is not connected here, and
    // the click goes to Cancel(), so that the dialog stays open to show how the run ended.
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(prefix + QStringLiteral("Cancel"));
    openButton = buttons->addButton(kind == CopyKind::Repair ? QStringLiteral("&Open the copy")
                                                             : QStringLiteral("Show the &folder"),
                                    QDialogButtonBox::ActionRole);
    openButton->setObjectName(prefix + QStringLiteral("Open"));
    openButton->setEnabled(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(prefix + QStringLiteral("Close"));
    layout->addWidget(status);
    layout->addWidget(progress);
    layout->addWidget(results, 1);
    layout->addWidget(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &CopyDialog::Cancel);
    connect(openButton, &QPushButton::clicked, this, &CopyDialog::OpenChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(results, &QListWidget::itemActivated, this, &CopyDialog::OpenChosen);
    connect(results, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row is -1 when no row is current, and item() would then be null, so the row is tested
        // first. The user data is the copy's path, empty for a file that has no copy.
        openButton->setEnabled(row >= 0 &&
                               !results->item(row)->data(Qt::UserRole).toByteArray().isEmpty());
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CopyDialog::ReadRecords);
    connect(&m_process, &QProcess::readyReadStandardError, this, &CopyDialog::ReadErrors);
    connect(&m_process, &QProcess::finished, this, &CopyDialog::Ended);
}

CopyDialog::~CopyDialog() = default;

// Sorts the files into runs, one for each target folder, then starts the first; Ended starts the
// others one after another. All state of the last job is reset here, so it is to be called only
// when no run is under way. For the files /in/a.rm, /in/s/b.rm and /in/c.rm with below "/in" and
// folder "/out", the runs are "/out" with a and c, then "/out/s" with b.
void CopyDialog::Start(const std::vector<std::string>& files, const std::string& folder, int jobs,
                       const std::string& below) {
    m_folder = folder;
    // At least one job is asked for, even when the caller gives 0 or less.
    m_jobs = std::max(jobs, 1);
    m_copies.clear();
    m_records = 0;
    m_dropped = 0;
    m_cancelled = false;
    m_errors.clear();
    m_pending.clear();
    m_errorPending.clear();
    // One run for each folder the copies go to, in the order the files come in.
    m_runs.clear();
    std::map<std::string, std::size_t> runOf;
    for (const std::string& file : files) {
        const std::string place = FolderBelow(file, below);
        std::string target = folder;
        if (!place.empty()) {
            target.append("/").append(place);
        }
        // The value offered is the index the new run will have. When the target is known already,
        // emplace changes nothing and at points to the run made before.
        const auto [at, fresh] = runOf.emplace(target, m_runs.size());
        if (fresh) {
            m_runs.push_back({target, {}});
        }
        m_runs[at->second].files.push_back(file);
    }
    // The files are listed again in the order of the runs, not as the caller gave them: a.rm,
    // c.rm, b.rm in the example above. AddRecord gives the nth record to the nth file here, so
    // this order must be the one the runs are started in. m_copyFolders has one entry for each
    // file, at the same index.
    m_files.clear();
    m_copyFolders.clear();
    for (const Run& run : m_runs) {
        m_files.insert(m_files.end(), run.files.begin(), run.files.end());
        m_copyFolders.insert(m_copyFolders.end(), run.files.size(), run.folder);
    }
    m_nextRun = 0;
    results->clear();
    // A single file shows that it is under way; more show how many are done.
    progress->setRange(0, files.size() == 1 ? 0 : static_cast<int>(files.size()));
    progress->setValue(0);
    status->setText(QStringLiteral("%1 %2 into %3 …")
                        .arg(DoingWord(m_kind))
                        .arg(CountText(static_cast<qint64>(files.size()), "file", "files"))
                        .arg(DisplayName(folder)));
    cancelButton->setEnabled(true);
    // Without files there is no run whose end would call Ended; calling it here still sets the
    // final status and emits Done, so that whoever waits for it is not left waiting.
    if (!StartNextRun()) {
        Ended(0, QProcess::NormalExit);
    }
}

bool CopyDialog::StartNextRun() {
    // False means that every run has been started, which tells Ended that the job is over.
    if (m_nextRun >= m_runs.size()) {
        return false;
    }
    // The index moves on before the run starts, so the next call takes the next run. The reference
    // stays valid because m_runs changes only in Start.
    const Run& run = m_runs[m_nextRun++];
    // The folder above the copies' own folder: korvane-report makes that one, not its parents.
    std::error_code code;
    // For "/out/s/t" this makes "/out/s" and what is above it. The form with an error code does
    // not throw for a folder that cannot be made; the run is started either way.
    std::filesystem::create_directories(std::filesystem::path(run.folder).parent_path(), code);
    // The names go to korvane-report as their bytes: a name that is no text of the locale
    // reaches it unchanged.
    std::vector<std::string> arguments = {m_kind == CopyKind::Repair ? "--repair" : "--remux",
                                          run.folder,
                                          "--format",
                                          "json",
                                          "--jobs",
                                          std::to_string(m_jobs)};
    // A single file tells how far its run has read, so that a big one shows real progress.
    if (m_files.size() == 1) {
        // The count is of the whole job, not of this run: when several runs have one file each,
        // the bar counts records, and progress lines would set its range back to that of a single
        // file.
        arguments.push_back("--progress-lines");
    }
    // Ends the options, so that a file whose name begins with "-" is taken for a file.
    arguments.push_back("--");
    arguments.insert(arguments.end(), run.files.begin(), run.files.end());
    // The two outputs must stay apart: ReadRecords takes each line of standard output for a JSON
    // record, and an error message among them would be counted as one.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.Run(std::move(arguments));
    return true;
}

void CopyDialog::Cancel() {
    if (Running()) {
        // The flag is set before the process is asked to end, since Ended reads it to tell a
        // cancelled job from a failed one and to start no further run. terminate() asks the
        // process to end and, unlike kill(), leaves it the chance to clean up; the final status
        // comes from Ended.
        m_cancelled = true;
        status->setText(QStringLiteral("Cancelling …"));
        m_process.terminate();
    }
}

void CopyDialog::ReadRecords() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // Output arrives in pieces that may end inside a record. Only what a newline closes is taken;
    // the rest waits in m_pending for the next piece.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        AddRecord(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

void CopyDialog::ReadErrors() {
    m_errorPending += m_process.readAllStandardError();
    qsizetype end = 0;
    while ((end = m_errorPending.indexOf('\n')) >= 0) {
        const QByteArray line = m_errorPending.left(end);
        m_errorPending.remove(0, end + 1);
        // "progress DONE TOTAL": bytes read of the file's size.
        const QList<QByteArray> words = line.split(' ');
        bool doneRead = false;
        bool totalRead = false;
        // Both numbers must parse and the line must have exactly three words; otherwise it is kept
        // as an error message, even if it begins with "progress".
        const qint64 done = words.size() == 3 ? words[1].toLongLong(&doneRead) : 0;
        const qint64 total = words.size() == 3 ? words[2].toLongLong(&totalRead) : 0;
        if (words.size() == 3 && words[0] == "progress" && doneRead && totalRead) {
            // A total of 0 would divide by zero, so such a line leaves the bar as it is, yet is
            // still not taken for an error.
            if (total > 0 && done >= 0) {
                progress->setRange(0, 1000);
                // The bar runs in thousandths, because byte counts may not fit its int: "progress
                // 300 1200" sets 300 * 1000 / 1200 = 250. A count beyond the total is held at
                // 1000.
                progress->setValue(static_cast<int>(std::min(done, total) * 1000 / total));
            }
            continue;
        }
        m_errors += QString::fromLocal8Bit(line) + QLatin1Char('\n');
    }
}

// Turns one line into one row of the list. Records carry no index that is read here: the nth line
// is taken for the nth entry of m_files, so there has to be one record for each file, in the order
// the files were passed.
void CopyDialog::AddRecord(const QByteArray& line) {
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    // The index is the count before this record, from 0; afterwards m_records is the number of
    // records read, over all runs of the job.
    const std::size_t index = static_cast<std::size_t>(m_records++);
    if (m_files.size() != 1) { // one file's bar follows its progress lines
        progress->setValue(m_records);
    }
    // A record beyond the last file gets an empty path, and m_folder below, instead of reading
    // past the end of the lists.
    const std::string path = index < m_files.size() ? m_files[index] : std::string();
    const QString name = DisplayName(BaseName(path));
    // The copy's name by its bytes (the record's "out" is text, where a name that is no UTF-8
    // loses them), as korvane-report names it in its folder.
    const std::string copy =
        (index < m_copyFolders.size() ? m_copyFolders[index] : m_folder) + "/" +
        (m_kind == CopyKind::Repair ? BaseName(path) : remux::MatroskaName(BaseName(path)));
    // Has to start as false: RepairLines and RemuxLines only ever set it to true.
    bool written = false;
    const QStringList lines = m_kind == CopyKind::Repair ? RepairLines(record, name, copy, written)
                                                         : RemuxLines(record, name, copy, written);
    if (written) {
        m_copies.push_back(copy);
    }
    // A repair record has no "remux" member and adds 0, so no test of the kind is needed.
    m_dropped += record.value(QLatin1String("remux"))
                     .toObject()
                     .value(QLatin1String("dropped_total"))
                     .toInteger();
    auto* item = new QListWidgetItem(lines.join(QLatin1Char('\n')), results);
    // The path is kept as bytes, not as the text shown, so that OpenChosen gets the very name
    // back. An empty value marks a row without a copy.
    item->setData(Qt::UserRole, written ? QByteArray::fromStdString(copy) : QByteArray());
    // The first copy written becomes the current row, and later ones do not move the user's
    // choice. This comes after setData, because the change of row makes the constructor's lambda
    // read that data to enable the open button.
    if (written && results->currentRow() < 0) {
        results->setCurrentItem(item);
    }
}

// Called at the end of each run, and by Start when there is none. It first takes what the process
// has still left in its pipes, as the count of records decides the outcome below, then either
// starts the next run and returns or writes the final status.
void CopyDialog::Ended(int exitCode, QProcess::ExitStatus exitStatus) {
    ReadRecords();
    ReadErrors();
    // A last line without a newline is still part of the message. It is cleared at once so that it
    // does not run into the first line of the next run.
    m_errors += QString::fromLocal8Bit(m_errorPending);
    m_errorPending.clear();
    // A crash or status 127 stops the whole job. Any other status, nonzero ones included, lets the
    // next run start, so that trouble with one folder's files does not hold back the others.
    const bool whole = exitStatus == QProcess::NormalExit && exitCode != 127;
    // StartNextRun starts a process as a side effect, so it must come last in the test: a
    // cancelled or broken job may not reach it.
    if (!m_cancelled && whole && StartNextRun()) {
        return;
    }
    cancelButton->setEnabled(false);
    // At least 1, since a range of 0 to 0 would turn the bar into a busy indicator after the end.
    // This also takes a single file's bar from thousandths back to files.
    progress->setRange(0, std::max(static_cast<int>(m_files.size()), 1));
    progress->setValue(m_records);
    if (m_cancelled) {
        status->setText(QStringLiteral("Cancelled: %1 of %2 done; no partial copy is left.")
                            .arg(m_records)
                            .arg(CountText(static_cast<qint64>(m_files.size()), "file", "files")));
    } else if (exitStatus != QProcess::NormalExit || m_records < static_cast<int>(m_files.size())) {
        // Reached after a crash or when fewer records came than files were given. What the runs
        // wrote on standard error is shown, progress lines aside; only when that is empty does
        // Qt's own error text take its place.
        const QString errors = m_errors.trimmed();
        status->setText(QStringLiteral("The %1 ended early (status %2). %3")
                            .arg(m_kind == CopyKind::Repair ? QStringLiteral("repair")
                                                            : QStringLiteral("remux"))
                            .arg(exitCode)
                            .arg(errors.isEmpty() ? m_process.errorString() : errors));
    } else {
        // Counts the copies written, not the records: of 5 files of which 2 needed no repair, it
        // says 3 of 5. The cancelled status above counts records instead, whatever their outcome.
        QString text = QStringLiteral("Done: %1 of %2 %3 into %4.")
                           .arg(m_copies.size())
                           .arg(CountText(static_cast<qint64>(m_files.size()), "file", "files"))
                           .arg(DoneWord(m_kind))
                           .arg(DisplayName(m_folder));
        if (m_dropped > 0) {
            text += QStringLiteral(" The copies left out %1 that %2 not whole.")
                        .arg(CountText(m_dropped, "frame", "frames"))
                        .arg(m_dropped == 1 ? QStringLiteral("was") : QStringLiteral("were"));
        }
        status->setText(text);
    }
    // Emitted once for a whole job, not for each run: the return after StartNextRun skips it while
    // runs remain.
    Q_EMIT Done();
}

void CopyDialog::OpenChosen() {
    const QListWidgetItem* item = results->currentItem();
    // The button is off for a row without a copy, but activating a row in the list comes here too,
    // so the data is tested again.
    if (item == nullptr || item->data(Qt::UserRole).toByteArray().isEmpty()) {
        return;
    }
    const std::string copy = item->data(Qt::UserRole).toByteArray().toStdString();
    if (m_kind == CopyKind::Repair) {
        OpenInspector(copy);
    } else {
        // A Matroska copy is for other programs: its folder is shown, where they open it.
        const std::size_t slash = copy.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : copy.substr(0, slash);
        // The path is made absolute first, because a relative one would give a URL that does not
        // say which folder is meant.
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QFileInfo(DisplayName(folder)).absoluteFilePath()));
    }
}

} // namespace ui
