// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLine.h"

#include "ui/Form1.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace ui {

void SetUpCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "korvane", "Shows the header and the video bitrate over time of a RealMedia file "
                   "(.rm, .rmvb)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("korvane", "A RealMedia file to choose at start."),
        QStringLiteral("[FILE]"));
}

void ShowMainWindow(Form1& form, const QCommandLineParser& parser) {
    form.show();
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        return;
    }
    // The Open dialog gives absolute paths; so does the command line.
    const QString file = QFileInfo(files.constFirst()).absoluteFilePath();
    QMetaObject::invokeMethod(
        &form, [&form, file] { form.OpenFile(file); }, Qt::QueuedConnection);
}

} // namespace ui
