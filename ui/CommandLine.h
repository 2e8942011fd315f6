// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCommandLineParser;

// The desktop program's command line: korvane [FILE].
namespace ui {

class Form1;

// Adds --help, --version and the FILE argument to parser.
void SetUpCommandLine(QCommandLineParser& parser);

// Shows the main window and, when the parsed command line names a FILE, chooses it as "..."
// would once the window is up; a relative FILE is taken from the current folder.
void ShowMainWindow(Form1& form, const QCommandLineParser& parser);

} // namespace ui
