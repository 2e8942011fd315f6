// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PlotCommand.h"

#include "analysis/AnalysisFile.h"
#include "analysis/Histogram.h"
#include "analysis/ScanPackets.h"
#include "plot/PlotRender.h"
#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/ReadHeader.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace cli {

namespace {

constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 500;

// The listed windows and the video stream's keyframes, from the same walk over the packets.
class PlotSink : public analysis::ScanSink {
public:
    PlotSink(std::int16_t videoStream, std::int32_t windowMs, plot::PlotData& data)
        : m_videoStream(videoStream), m_windowMs(windowMs), m_data(data) {}

    void Cleared() override {
        m_data.windows.clear();
        m_data.keyframesMs.clear();
    }
    void WindowClosed(const analysis::WindowLine& window) override {
        // Window n of the list ends at n window sizes, as its "Time :" says.
        m_data.windows.push_back({window.barNumber * m_windowMs, window.itemData});
    }
    bool PacketRead(std::int32_t, std::int32_t) override { return true; }
    void PacketSeen(const realmedia::PacketHead& head) override {
        // A keyframe split over several packets shares one timestamp.
        if (head.stream == m_videoStream && (head.flags & realmedia::kKeyframeFlag) != 0 &&
            (m_data.keyframesMs.empty() || m_data.keyframesMs.back() != head.timestamp)) {
            m_data.keyframesMs.push_back(head.timestamp);
        }
    }
    void Finished(const std::string&, const std::string&) override {}

private:
    std::int16_t m_videoStream;
    std::int32_t m_windowMs;
    plot::PlotData& m_data;
};

// The video stream's media properties, found as the scan parameters find it: the last slot
// with the RealVideo type, else slot 1.
const realmedia::MdprHeader& VideoSlot(const realmedia::HeaderChunks& chunks) {
    const realmedia::MdprHeader* found = nullptr;
    for (int k = 1; k <= 3 && k <= chunks.prop.numStreams; ++k) {
        const realmedia::MdprHeader& slot = chunks.slots[static_cast<std::size_t>(k - 1)];
        if (realmedia::UpperAscii(slot.mimeType) == realmedia::kVideoMimeType) {
            found = &slot;
        }
    }
    return found != nullptr && found->avgBitRate != 0 ? *found : chunks.slots[0];
}

// Where the system gives no runtime folder (a service, a container), starting the GUI
// application warns about it although nothing of it is used; that one warning is not shown.
QtMessageHandler g_previousHandler = nullptr;

void WithoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        return;
    }
    g_previousHandler(type, context, message);
}

int UsageError(const QString& text) {
    std::fprintf(stderr, "korvane-report: %s\n", qPrintable(text));
    return 2;
}

void FileError(const std::string& path, const char* text) {
    std::fprintf(stderr, "korvane-report: %s: %s\n", path.c_str(), text);
}

} // namespace

std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            break;
        }
        if (std::strcmp(argv[i], "--plot") == 0 || std::strncmp(argv[i], "--plot=", 7) == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            g_previousHandler = qInstallMessageHandler(WithoutRuntimeFolderWarning);
            auto application = std::make_unique<QGuiApplication>(argc, argv);
            qInstallMessageHandler(g_previousHandler);
            return application;
        }
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

plot::PlotData MeasurePlot(const std::string& path, const std::string& windowSize,
                           const std::string& decimalSeparator) {
    realmedia::HeaderChunks chunks;
    {
        realmedia::FileReader file(path, 4096);
        realmedia::ByteCursor cursor(file);
        chunks = realmedia::ReadHeaderChunks(cursor);
    }
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);

    plot::PlotData data;
    data.fileName = QFile::decodeName(path.c_str()).toStdString();
    const std::int16_t seconds = analysis::WindowSizeFromText(windowSize, decimalSeparator);
    data.windowMs = seconds * 1000;
    data.announcedAvg = params.videoAvgBitrate;
    data.announcedMax = VideoSlot(chunks).maxBitRate;
    // As the analysis does: no announced video bitrate, no scan and no window.
    if (params.videoAvgBitrate != 0) {
        analysis::SetHistogramScale(params.videoAvgBitrate, params.durationMs, seconds);
        PlotSink sink(params.videoStream, data.windowMs, data);
        analysis::ScanPackets(path, seconds, params, sink);
    }
    if (!data.windows.empty()) {
        // The analysis average: the list's bitrates summed, divided and cut to an integer.
        double sum = 0;
        for (const plot::WindowBitrate& w : data.windows) {
            sum += w.bitrate;
        }
        data.measuredAvg =
            static_cast<std::int32_t>(std::trunc(sum / static_cast<double>(data.windows.size())));
    }
    return data;
}

int RunPlot(const PlotRequest& request) {
    const auto format = plot::FormatOfFileName(request.output);
    if (!format) {
        return UsageError(QStringLiteral("--plot: \"%1\" is neither .png nor .svg; the picture "
                                         "is written as PNG (.png) or SVG (.svg)")
                              .arg(request.output));
    }
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    if (!request.size.isEmpty()) {
        static const QRegularExpression kSize(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
        const QRegularExpressionMatch match = kSize.match(request.size);
        width = match.hasMatch() ? match.captured(1).toInt() : 0;
        height = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (width < plot::kMinWidth || width > plot::kMaxSide || height < plot::kMinHeight ||
            height > plot::kMaxSide) {
            return UsageError(QStringLiteral("--plot-size: \"%1\" is not WIDTHxHEIGHT in pixels, "
                                             "%2 to %4 wide and %3 to %4 high")
                                  .arg(request.size)
                                  .arg(plot::kMinWidth)
                                  .arg(plot::kMinHeight)
                                  .arg(plot::kMaxSide));
        }
    }
    if (request.otherOutput) {
        return UsageError(QStringLiteral("--plot draws a picture; it does not go with --header "
                                         "or --save"));
    }
    if (request.files.size() != 1) {
        return UsageError(
            QStringLiteral("--plot draws one FILE, %1 given").arg(request.files.size()));
    }

    const std::string path = QFile::encodeName(request.files.front()).toStdString();
    plot::PlotData data;
    try {
        data = MeasurePlot(path, request.windowSize, request.decimalSeparator);
    } catch (const realmedia::Error& error) {
        FileError(path, error.what());
        return 1;
    } catch (const std::bad_alloc&) {
        FileError(path, "Out of memory: not enough memory to analyse the file");
        return 1;
    }
    const std::string output = QFile::encodeName(request.output).toStdString();
    try {
        const QByteArray bytes = plot::Render(data, width, height, *format);
        if (bytes.isEmpty()) {
            throw realmedia::Error(realmedia::ErrorKind::FileError,
                                   "cannot encode the picture of \"" + output + "\"");
        }
        analysis::WriteFileReplacing(
            output, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const realmedia::Error& error) {
        FileError(output, error.what());
        return 1;
    }
    return 0;
}

} // namespace cli
