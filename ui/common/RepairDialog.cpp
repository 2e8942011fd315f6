// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/RepairDialog.h"

#include "ui/Openers.h"
#include "ui/common/CountText.h"
#include "ui/common/Records.h"

#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace ui {

namespace {

// One change of a copy as a line: a text as it is, an object as its members.
QString ChangeText(const QJsonValue& change) {
    if (change.isString()) {
        return change.toString();
    }
    // QJsonDocument holds only an array or an object, so a bare value is wrapped in an array; the
    // brackets stay in the text, and 5 is shown as [5].
    if (!change.isObject()) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{change}).toJson(QJsonDocument::Compact));
    }
    const QJsonObject object = change.toObject();
    // The first of these members that holds a string stands for the whole change, so their order
    // is their precedence; the other members are then not shown.
    for (const char* key : {"message", "text", "what"}) {
        if (object.value(QLatin1StringView(key)).isString()) {
            return object.value(QLatin1StringView(key)).toString();
        }
    }
    QStringList parts;
    // With no such text the members are listed: {"from": 1, "to": 2} becomes "from: 1, to: 2".
    // Here the brackets of the wrapping array are cut off again by mid and chopped.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        parts << it.key() + QStringLiteral(": ") +
                     (value.isString()
                          ? value.toString()
                          : QString::fromUtf8(
                                QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                                .mid(1)
                                .chopped(1));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

RepairDialog::RepairDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("repairDialog"));
    setWindowTitle(QStringLiteral("Repair — Korvane"));
    auto* layout = new QVBoxLayout(this);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("repairStatus"));
    status->setWordWrap(true);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("repairProgress"));
    results = new QListWidget(this);
    results->setObjectName(QStringLiteral("repairResults"));
    results->setWordWrap(true);
    results->setMinimumSize(560, 220);
    auto* buttons = new QDialogButtonBox(this);
    // The box's own rejected signal is not connected, so this button stops the repair and leaves
    // the dialog open. Close hides the dialog but does not stop the repair.
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("repairCancel"));
    openButton = buttons->addButton(QStringLiteral("&Open the copy"), QDialogButtonBox::ActionRole);
    openButton->setObjectName(QStringLiteral("repairOpen"));
    openButton->setEnabled(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("repairClose"));
    layout->addWidget(status);
    layout->addWidget(progress);
    layout->addWidget(results, 1);
    layout->addWidget(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &RepairDialog::Cancel);
    connect(openButton, &QPushButton::clicked, this, &RepairDialog::OpenChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(results, &QListWidget::itemActivated, this, &RepairDialog::OpenChosen);
    // The row is -1 when the list is cleared, and item would then give null, so it is tested
    // first. A row without a copy carries empty data and keeps the button disabled.
    connect(results, &QListWidget::currentRowChanged, this, [this](int row) {
        openButton->setEnabled(row >= 0 &&
                               !results->item(row)->data(Qt::UserRole).toByteArray().isEmpty());
    });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &RepairDialog::ReadRecords);
    connect(&m_process, &QProcess::finished, this, &RepairDialog::Ended);
}

// The child is asked to end and given up to five seconds to do so, which blocks the calling thread
// for that time at most.
RepairDialog::~RepairDialog() {
    if (Running()) {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
}

// Must not be called during a run, because it replaces the lists that the running one uses;
// RepairDamaged asks Running() first. The order of files has to stay as it is, since AddRecord
// matches records to files by position.
void RepairDialog::Start(const std::vector<std::string>& files, const std::string& folder,
                         int jobs) {
    m_files = files;
    m_folder = folder;
    m_copies.clear();
    m_records = 0;
    m_cancelled = false;
    results->clear();
    progress->setRange(0, static_cast<int>(files.size()));
    progress->setValue(0);
    status->setText(QStringLiteral("Repairing %1 into %2 …")
                        .arg(CountText(static_cast<qint64>(files.size()), "file", "files"))
                        .arg(DisplayName(folder)));
    cancelButton->setEnabled(true);
    // The names go to korvane-report as their bytes: a name that is no text of the locale
    // reaches it unchanged.
    m_arguments = {PathOfName(ReportProgram()), "--repair", folder, "--format", "json", "--jobs",
                   std::to_string(jobs),        "--"};
    m_arguments.insert(m_arguments.end(), files.begin(), files.end());
    // The child runs between fork and exec, where nothing may allocate or take a lock that
    // another thread of this process may hold: the argument list is made here, beforehand.
    m_argv.clear();
    // The pointers lead into the strings of m_arguments, so they are gathered only after the last
    // insertion: a vector that grows moves its strings and would leave them dangling.
    for (std::string& argument : m_arguments) {
        m_argv.push_back(argument.data());
    }
    // execv finds the end of the list by this null pointer.
    m_argv.push_back(nullptr);
    // QProcess needs a program before it will start, although the modifier below runs execv itself
    // and so QProcess's own exec is not reached.
    m_process.setProgram(ReportProgram());
    // Standard output carries the JSON lines, and a message mixed into them would break the
    // parsing. Standard error is kept apart for Ended to show.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    char* const* argv = m_argv.data();
    // The lambda copies only the pointer, so m_argv must stay unchanged until the child has
    // started. execv returns only if it fails; the child then leaves through _exit, which skips
    // the exit handlers inherited from this process.
    m_process.setChildProcessModifier([argv] {
        ::execv(argv[0], argv);
        ::_exit(127);
    });
    m_process.start();
}

void RepairDialog::Cancel() {
    if (Running()) {
        // Set before the child is told to end, so that Ended reports a cancellation and not a
        // repair that broke off.
        m_cancelled = true;
        status->setText(QStringLiteral("Cancelling …"));
        m_process.terminate();
    }
}

// Output arrives in pieces that need not end at a line. Each complete line becomes a record and
// the rest waits in m_pending: after one full line and half of the next, one record is added and
// the half is kept for the next call.
void RepairDialog::ReadRecords() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        AddRecord(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

void RepairDialog::AddRecord(const QByteArray& line) {
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    // The number of records so far is the index of this one's file: the third record has index 2
    // and moves the bar to 3. This relies on records coming in the order of the files passed to
    // the program.
    const std::size_t index = static_cast<std::size_t>(m_records++);
    progress->setValue(m_records);
    // A record beyond the end of the list gets an empty path, so m_files is not read out of range.
    const std::string path = index < m_files.size() ? m_files[index] : std::string();
    const QString name = DisplayName(BaseName(path));
    QStringList lines;
    std::string copy;
    const QJsonObject repair = record.value(QLatin1String("repair")).toObject();
    const QString outcome = repair.value(QLatin1String("outcome")).toString();
    if (record.contains(QLatin1String("error"))) {
        lines << name + QStringLiteral(": cannot repair: ") +
                     record.value(QLatin1String("error"))
                         .toObject()
                         .value(QLatin1String("message"))
                         .toString();
    } else if (outcome == QLatin1String("repaired")) {
        // The copy's path is built from the target folder and the file's base name, not read from
        // the record.
        copy = m_folder + "/" + BaseName(path);
        // Ended takes the number of repaired files from this list.
        m_copies.push_back(copy);
        const QJsonObject after = repair.value(QLatin1String("check_after")).toObject();
        lines << QStringLiteral("%1: repaired into %2; kept %3 packets, dropped %4 (%5 bytes); "
                                "check of the copy: %6")
                     .arg(name, DisplayName(copy))
                     .arg(repair.value(QLatin1String("packets_kept")).toInteger())
                     .arg(repair.value(QLatin1String("packets_dropped")).toInteger())
                     .arg(repair.value(QLatin1String("bytes_dropped")).toInteger())
                     .arg(after.value(QLatin1String("verdict")).toString());
        const QJsonObject duration = repair.value(QLatin1String("duration_ms")).toObject();
        // The duration line appears only if the record has that object; an absent one reads as
        // empty.
        if (!duration.isEmpty()) {
            lines << QStringLiteral("    duration %1 ms → %2 ms")
                         .arg(duration.value(QLatin1String("before")).toInteger())
                         .arg(duration.value(QLatin1String("after")).toInteger());
        }
        for (const QJsonValue& change : repair.value(QLatin1String("changes")).toArray()) {
            lines << QStringLiteral("    ") + ChangeText(change);
        }
        QStringList left;
        for (const QJsonValue& code : repair.value(QLatin1String("left")).toArray()) {
            left << code.toString();
        }
        if (!left.isEmpty()) {
            lines << QStringLiteral("    not mended: ") + left.join(QStringLiteral(", "));
        }
    } else if (outcome == QLatin1String("cannot-repair")) {
        lines << name + QStringLiteral(": cannot repair: ") +
                     repair.value(QLatin1String("reason")).toString();
    } else {
        lines << name + QStringLiteral(": nothing to repair");
    }
    auto* item = new QListWidgetItem(lines.join(QLatin1Char('\n')), results);
    // The path is stored as bytes, so a copy whose name does not decode as text can still be
    // opened. It is empty for a file that was not repaired, which is how the button and OpenChosen
    // tell the two apart.
    item->setData(Qt::UserRole, QByteArray::fromStdString(copy));
    // The first copy is selected so that the button works at once, and later ones leave the choice
    // alone. The data has to be set before this, because the change of row makes the button's
    // handler read it.
    if (!copy.empty() && results->currentRow() < 0) {
        results->setCurrentItem(item);
    }
}

void RepairDialog::Ended(int exitCode, QProcess::ExitStatus exitStatus) {
    // Takes in what the child wrote just before it ended; without this, m_records could fall short
    // and a complete run would look broken off.
    ReadRecords();
    cancelButton->setEnabled(false);
    // Tested first, because a child ended by Cancel would usually also meet the next condition.
    if (m_cancelled) {
        status->setText(QStringLiteral("Cancelled: %1 of %2 done; no partial copy is left.")
                            .arg(m_records)
                            .arg(CountText(static_cast<qint64>(m_files.size()), "file", "files")));
    } else if (exitStatus != QProcess::NormalExit || m_records < static_cast<int>(m_files.size())) {
        // The exit code alone does not lead here; a crash or too few records does, such as 3 for 5
        // files. If the child wrote nothing to standard error, Qt's own description of the process
        // error is shown.
        const QString errors = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        status->setText(QStringLiteral("The repair ended early (status %1). %2")
                            .arg(exitCode)
                            .arg(errors.isEmpty() ? m_process.errorString() : errors));
    } else {
        // Repaired files are set against those given, so "2 of 5" is a normal end when the other
        // three had nothing to repair or could not be repaired.
        status->setText(QStringLiteral("Done: %1 of %2 repaired into %3.")
                            .arg(m_copies.size())
                            .arg(CountText(static_cast<qint64>(m_files.size()), "file", "files"))
                            .arg(DisplayName(m_folder)));
    }
    // Emitted after a cancelled or broken run too, once the status text is in place.
    Q_EMIT Done();
}

void RepairDialog::OpenChosen() {
    const QListWidgetItem* item = results->currentItem();
    // Activating a row in the list also leads here, even while the button is disabled, so the test
    // for a copy is repeated.
    if (item != nullptr && !item->data(Qt::UserRole).toByteArray().isEmpty()) {
        OpenInspector(item->data(Qt::UserRole).toByteArray().toStdString());
    }
}

} // namespace ui
