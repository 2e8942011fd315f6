// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <optional>
#include <string>

class QCommandLineParser;

// The desktop program's command line: korvane [FILE | --inspect FILE | --collection DIR].
namespace ui {

class Form1;

// Adds --help, --version and the FILE argument to parser.
void SetUpCommandLine(QCommandLineParser& parser);

// The arguments as the parser takes them: Latin-1 maps every byte to one character and back, so a
// file name keeps its bytes whatever the locale's encoding.
QStringList ArgumentsAsBytes(int argc, const char* const* argv);

// The value of the option name (inspect, collection) as bytes; "" when it is not given.
std::string OptionArgument(const QCommandLineParser& parser, const char* name);

// The FILE argument of a parsed command line, as bytes; "" when there is none.
std::string FileArgument(const QCommandLineParser& parser);

// What needs no windows, answered before the windows' application starts (which cannot start
// without a display): --help and --version print and give 0, a usage error gives 2 with its
// message on standard error. Nothing (the windows are to start) otherwise, and for an option that
// may be one of Qt's own (-style, -platform ...), which the application takes out first.
std::optional<int> AnswerWithoutWindows(int argc, char** argv);

// Shows the main window and, when file is not empty, chooses it as "..." would once the window is
// up; a relative file is taken from the current folder.
void ShowMainWindow(Form1& form, const std::string& file);

} // namespace ui
