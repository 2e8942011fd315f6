// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Writers.h"

#include "realmedia/NameText.h"
#include "realmedia/NumberText.h"
#include "realmedia/ReadHeader.h"
#include "report/CheckText.h"
#include "report/DecodeJson.h"
#include "report/FramesRecords.h"
#include "report/Output.h"
#include "report/RemuxCommand.h"
#include "report/RepairCommand.h"

namespace report {

std::string WarningLines(const FileResult& result, const Options& options) {
    std::string lines;
    for (const std::string& notice : result.notices) {
        lines += OutputLine("korvane-report: " + notice, options.stderrTerminal);
    }
    if (!result.beginsWithRmf) {
        lines += OutputLine("korvane-report: " + realmedia::ShownName(result.path) +
                                " does not begin with .RMF; read anyway",
                            options.stderrTerminal);
    }
    return lines;
}

std::string ErrorLine(const FileResult& result, const Options& options) {
    if (!result.error) {
        return {};
    }
    return OutputLine("korvane-report: " + realmedia::ShownName(result.path) + ": " +
                          result.error->what(),
                      options.stderrTerminal);
}

namespace {

std::string Packets(std::int64_t count) {
    return realmedia::DecimalText(count) + (count == 1 ? " packet" : " packets");
}

// What the analysis's stop says: where, why, and what the file's packet walk (the check's
// count) finds.
std::string StopText(const analysis::ScanStop& stop, std::int32_t declared) {
    const std::string at = "the analysis stops at byte " +
                           realmedia::DecimalText(static_cast<std::int64_t>(stop.offset));
    if (stop.reason == analysis::ScanStop::Reason::Count) {
        return at + ": the header announces " + Packets(declared) + "; the data section holds " +
               realmedia::DecimalText(stop.packetsFound);
    }
    std::string text =
        at + (stop.reason == analysis::ScanStop::Reason::Cut ? ", where the file is cut: "
              : stop.atChainedChunk ? ", where a further DATA chunk begins: "
                                    : ", where the data is damaged: ");
    text += Packets(stop.packetsFound) + (stop.packetsFound == 1 ? " is" : " are") + " sound (" +
            realmedia::DecimalText(declared) + " announced)";
    if (stop.packetsAfter > 0) {
        text += ", " + realmedia::DecimalText(stop.packetsAfter) + " of them after it";
    }
    return text;
}

} // namespace

std::string ShortWalkLine(const FileResult& result, const Options& options) {
    if (!result.analysis) {
        return {};
    }
    const AnalysisFigures& figures = *result.analysis;
    if (const std::optional<analysis::ScanStop>& stop = figures.analysis.stopped) {
        return OutputLine(realmedia::ShownName(result.path) + ": " +
                              StopText(*stop, figures.packetsDeclared) + "; --check tells more",
                          options.stderrTerminal);
    }
    // Without a scan (no bitrate announced for the stream), a RealMedia file cut before its data
    // section is named all the same: none of its packets is there. A file of another kind
    // announces nothing; its warning says enough.
    const bool cutBeforeData =
        result.beginsWithRmf && result.size && figures.packetsEnd >= *result.size;
    if (figures.analysis.scanned || !cutBeforeData ||
        figures.packetsRead >= figures.packetsDeclared) {
        return {};
    }
    const std::uint64_t end = std::min(figures.packetsEnd, *result.size);
    return OutputLine(realmedia::ShownName(result.path) + ": the packets end at byte " +
                          realmedia::DecimalText(static_cast<std::int64_t>(end)) + " after " +
                          realmedia::DecimalText(figures.packetsRead) + " of " +
                          realmedia::DecimalText(figures.packetsDeclared) +
                          " announced; --check tells more",
                      options.stderrTerminal);
}

std::string NoVideoLine(const FileResult& result, const Options& options) {
    if (!result.analysis || !result.analysis->analysis.scanned || !result.header) {
        return {};
    }
    const std::string text = realmedia::NoVideoText(realmedia::AnalysedStreamOf(*result.header));
    return text.empty() ? text
                        : OutputLine(realmedia::ShownName(result.path) + ": " + text,
                                     options.stderrTerminal);
}

std::string NoWindowLine(const FileResult& result, const Options& options) {
    if (!result.analysis) {
        return {};
    }
    const analysis::Analysis& figures = result.analysis->analysis;
    if (!figures.scanned || !figures.finished || figures.stopped || !figures.windows.empty() ||
        figures.packetsRead == 0) {
        return {}; // a stop says why itself
    }
    return OutputLine(result.path + ": shorter than one window of " +
                          realmedia::DecimalText(figures.windowSeconds) +
                          " s: the analysis lists no window",
                      options.stderrTerminal);
}

std::string NoFramesLine(const FileResult& result, const Options& options) {
    if ((options.mode != Mode::Frames && options.mode != Mode::Gops) || !result.frames ||
        !result.frames->streams.empty()) {
        return {};
    }
    return OutputLine(result.path + ": no RealVideo stream: no " +
                          (options.mode == Mode::Frames ? "frame" : "GOP") + " to list",
                      options.stderrTerminal);
}

FileOutput WriteText(const FileResult& result, const Options& options) {
    FileOutput output;
    output.err = WarningLines(result, options);
    if (result.error) {
        output.err += ErrorLine(result, options);
        output.failed = true;
        output.out = result.records; // --frames, --gops: those made before the error
    } else if (result.remux) {
        output.out = RemuxText(result.path, *result.remux, options.stdoutTerminal);
        output.damaged = result.remux->figures.dropped > 0;
    } else if (result.repair) {
        output.out = RepairText(result.path, *result.repair, options.stdoutTerminal);
        if (result.decode) {
            output.out += RepairDecodeText(*result.repair, *result.decode, result.decodedCopy,
                                           options.stdoutTerminal);
        }
        output.damaged = RepairLeftDamage(*result.repair);
    } else if (result.check) {
        output.out = CheckText(result.path, *result.check, options.stdoutTerminal);
        if (result.decode) {
            output.out += DecodeText(*result.decode, options.stdoutTerminal);
        }
        output.damaged = result.check->verdict == integrity::Verdict::Damaged;
    } else if (options.mode == Mode::Header) {
        output.out = result.headerReport;
    } else if (options.mode == Mode::Frames || options.mode == Mode::Gops) {
        output.out = result.records;
    } else if (options.mode == Mode::Playback) {
        output.out = PlaybackText(result, options);
    } else if (options.mode == Mode::Save) {
        output.out = OutputLine(realmedia::ShownName(result.savedName), options.stdoutTerminal);
    } else {
        output.out = analysis::AnalysisFileContent(result.analysis->snapshot);
    }
    if (!result.error) {
        output.err += NoVideoLine(result, options) + ShortWalkLine(result, options) +
                      NoWindowLine(result, options) + NoFramesLine(result, options);
    }
    return output;
}

std::string OutputStart(const Options& options) {
    if (options.mode == Mode::Frames || options.mode == Mode::Gops) {
        return RecordsHeader(options);
    }
    return options.format == Format::Csv ? "file,window,end_ms,bitrate,frames\n" : "";
}

FileOutput WriteResult(const FileResult& result, const Options& options) {
    switch (options.format) {
    case Format::Json:
        return WriteJson(result, options);
    case Format::Csv:
        return WriteCsv(result, options);
    case Format::Text:
        break;
    }
    return WriteText(result, options);
}

} // namespace report
