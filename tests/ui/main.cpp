// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The build lists the tests on a machine that may have no session, so no runtime folder; the
// application's warning about it would show in every build, although the tests use none.
QtMessageHandler g_previousHandler = nullptr;

void WithoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        return;
    }
    g_previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    // No display is needed, on a desktop or in CI.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_previousHandler = qInstallMessageHandler(WithoutRuntimeFolderWarning);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    // The windows' settings go to a folder of the tests, never the user's.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // And their cache (the collection view's pictures) too.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(settings.filePath(QStringLiteral("cache"))));
    // The tests close main windows without running the event loop to its end.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
