// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PlotCommand.h"

#include "analysis/AnalysisFile.h"
#include "plot/PlotMeasure.h"
#include "plot/PlotRender.h"
#include "plot/ViewMeasure.h"
#include "realmedia/Error.h"
#include "realmedia/NameText.h"
#include "report/Decoding.h"
#include "report/Output.h"
#include "report/StaleTemporaries.h"

#include <QFile>
#include <QGuiApplication>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace cli {

namespace {

// Where the system gives no runtime folder (a service, a container), starting the GUI
// application warns about it although nothing of it is used; that one warning is not shown.
QtMessageHandler g_previousHandler = nullptr;

void WithoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    // Only a warning that names the variable is dropped; every other message goes on to the
    // handler that was installed before.
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        return;
    }
    g_previousHandler(type, context, message);
}

// The lines name files by their bytes, escaped on a terminal as every other line of the program.
void ErrorLine(const std::string& text) {
    const std::string line = report::OutputLine("korvane-report: " + text, ::isatty(2) != 0);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Returns the usage status along with printing, so that a check can end RunPlot in one statement.
int UsageError(const std::string& text) {
    ErrorLine(text);
    return 2;
}

void FileError(const std::string& path, const char* text) {
    ErrorLine(realmedia::ShownName(path) + ": " + text);
}

} // namespace

// Looks through the raw arguments because the application object has to exist before main parses
// the options. The choice of class depends only on whether one of the three picture options is
// present.
std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv) {
    report::UseDecoding(&report::LibavDecoding());
    for (int i = 1; i < argc; ++i) {
        // What follows "--" is a file name, even one spelled "--plot".
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        const auto named = [&](const char* option) {
            const std::size_t length = std::strlen(option);
            // The character after the name must end the argument or be "=", so "--plot" and
            // "--plot=a.png" match but "--plot-size" does not. Reading it is within bounds, as the
            // comparison has already matched length characters.
            return std::strncmp(argv[i], option, length) == 0 &&
                   (argv[i][length] == '\0' || argv[i][length] == '=');
        };
        if (named("--plot") || named("--contact-sheet") || named("--thumbnails")) {
            // Has to be set before the application is constructed, since Qt picks its platform
            // plugin at that point. It replaces a value from the user's environment.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            g_previousHandler = qInstallMessageHandler(WithoutRuntimeFolderWarning);
            auto application = std::make_unique<QGuiApplication>(argc, argv);
            // The filter is in place only while the constructor runs; messages from later work are
            // not filtered.
            qInstallMessageHandler(g_previousHandler);
            return application;
        }
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::optional<int> RunDecodingProgram() {
    return std::nullopt; // this is the program that decodes
}

// Measuring and drawing are two separate steps, each with its own try, so that an error in the
// first is reported under the input's name and one in the second under the picture's. The output
// is not touched until the whole picture has been encoded in memory.
int RunPlot(const PlotRequest& request) {
    // Only the name's ending is looked at; Latin-1 keeps each byte as one character.
    const auto format = plot::FormatOfFileName(QString::fromLatin1(request.output));
    // Checked before the file is opened, so a wrong ending is reported without waiting for the
    // analysis.
    if (!format) {
        return UsageError("--plot: " + realmedia::QuotedName(request.output) +
                          " is neither .png nor .svg; the picture is written as PNG (.png) or "
                          "SVG (.svg)");
    }
    if (request.files.size() != 1) {
        return UsageError("--plot draws one FILE, " + std::to_string(request.files.size()) +
                          " given");
    }

    const std::string& path = request.files.front();
    plot::PlotData data;
    // Stays empty for the Windows view, which fills data instead; the drawing step below picks its
    // renderer by that.
    std::optional<plot::ViewData> view;
    try {
        // The decoded name is only for display in the picture. The file is opened by its original
        // bytes, which decoding might not preserve.
        const std::string shownName = QFile::decodeName(path.c_str()).toStdString();
        const realmedia::Input input = realmedia::Input::Open(path);
        // The three views share their arguments and differ only in the kind. Each call fills view
        // and leaves data unused.
        const auto drawView = [&](plot::ViewKind kind) {
            view = plot::MeasureView(input, shownName, kind, request.linkBps, request.prerollMs,
                                     request.decimalSeparator);
        };
        switch (request.view) {
        case report::PlotView::Windows:
            data = plot::MeasurePlot(input, shownName, request.windowSeconds,
                                     request.decimalSeparator);
            break;
        case report::PlotView::Frames:
            drawView(plot::ViewKind::Frames);
            break;
        case report::PlotView::Gops:
            drawView(plot::ViewKind::Gops);
            break;
        case report::PlotView::Buffer:
            drawView(plot::ViewKind::Buffer);
            break;
        }
    } catch (const realmedia::Error& error) {
        // Nothing has been written at this point, so an existing picture of that name is left as
        // it was.
        FileError(path, error.what());
        return 1;
    } catch (const std::bad_alloc&) {
        FileError(path, "Out of memory: not enough memory to analyse the file");
        return 1;
    }
    const std::string& output = request.output;
    try {
        const QByteArray bytes =
            view ? plot::RenderView(*view, request.size.width, request.size.height, *format)
                 : plot::Render(data, request.size.width, request.size.height, *format);
        // An empty result is turned into an error here, since writing it would replace an existing
        // picture with an empty file.
        if (bytes.isEmpty()) {
            throw realmedia::Error(realmedia::ErrorKind::FileError,
                                   "cannot encode the picture of " + realmedia::QuotedName(output));
        }
        std::vector<std::string> notices;
        report::NoteStaleTemporaries(report::FolderOf(output), false, notices);
        // The notices go out before the picture is written, so they appear even if that write
        // fails. They do not affect the exit status.
        for (const std::string& notice : notices) {
            ErrorLine(notice);
        }
        // The view refers to the memory of bytes without copying it, so bytes must outlive this
        // call.
        analysis::WriteFileReplacing(
            output, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const realmedia::Error& error) {
        FileError(output, error.what());
        return 1;
    }
    return 0;
}

} // namespace cli
