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

// Turns the result of one file into the text format's share of standard output and standard error.
// WriteResult picks the writer by format; WriteText starts the error text with the warnings here,
// then adds either the error line or the remarks on a short walk, missing video, missing windows
// or missing frames, while TextOf makes the standard output for the mode. The functions only read
// result, and answer with an empty string when they have nothing to say, so their texts can simply
// be joined. Lines go through OutputLine with the terminal flag of the stream they are meant for.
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

// Only 1 takes the singular: "1 packet", but "0 packets".
std::string Packets(std::int64_t count) {
    return realmedia::DecimalText(count) + (count == 1 ? " packet" : " packets");
}

// What the analysis's stop says: where, why, and what the file's packet walk (the check's
// count) finds.
std::string StopText(const analysis::ScanStop& stop, std::int32_t declared) {
    const std::string at = "the analysis stops at byte " +
                           realmedia::DecimalText(static_cast<std::int64_t>(stop.offset));
    // Here the packets run out against the announced number, so both are given, as in "the
    // analysis stops at byte 900: the header announces 12 packets; the data section holds 10".
    if (stop.reason == analysis::ScanStop::Reason::Count) {
        return at + ": the header announces " + Packets(declared) + "; the data section holds " +
               realmedia::DecimalText(stop.packetsFound);
    }
    // A cut is tested first, so atChainedChunk matters only for the remaining reasons. With 950
    // packets found, 1000 declared and 30 after the stop, the text ends in "950 packets are sound
    // (1000 announced), 30 of them after it".
    std::string text =
        at + (stop.reason == analysis::ScanStop::Reason::Cut ? ", where the file is cut: "
              : stop.atChainedChunk ? ", where a further DATA chunk begins: "
                                    : ", where the data is damaged: ");
    text += Packets(stop.packetsFound) + (stop.packetsFound == 1 ? " is" : " are") + " sound (" +
            realmedia::DecimalText(declared) + " announced)";
    // The packets after the stop are part of packetsFound, not an addition to it, hence "of them".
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
    // A recorded stop is more exact than the comparison with the file size below, so it is
    // reported first and alone.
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
    // Nothing is said when the analysis did scan the file, or when as many packets were read as
    // were announced; that covers a header announcing none.
    if (figures.analysis.scanned || !cutBeforeData ||
        figures.packetsRead >= figures.packetsDeclared) {
        return {};
    }
    // At this point packetsEnd is at or beyond the size, so the file's real end is named: with
    // packetsEnd 5000 and a size of 400 the line says byte 400.
    const std::uint64_t end = std::min(figures.packetsEnd, *result.size);
    return OutputLine(realmedia::ShownName(result.path) + ": the packets end at byte " +
                          realmedia::DecimalText(static_cast<std::int64_t>(end)) + " after " +
                          realmedia::DecimalText(figures.packetsRead) + " of " +
                          realmedia::DecimalText(figures.packetsDeclared) +
                          " announced; --check tells more",
                      options.stderrTerminal);
}

std::string NoVideoLine(const FileResult& result, const Options& options) {
    // The text speaks of the stream that was measured, so it needs both a scan and a header to
    // find that stream in.
    if (!result.analysis || !result.analysis->analysis.scanned || !result.header) {
        return {};
    }
    const std::string text = realmedia::NoVideoText(realmedia::AnalysedStreamOf(*result.header));
    // An empty text is returned as it is; passed through OutputLine it would become a line with
    // nothing but the file's name.
    return text.empty() ? text
                        : OutputLine(realmedia::ShownName(result.path) + ": " + text,
                                     options.stderrTerminal);
}

std::string NoWindowLine(const FileResult& result, const Options& options) {
    if (!result.analysis) {
        return {};
    }
    const analysis::Analysis& figures = result.analysis->analysis;
    // The remark fits only an analysis that ran to its end, read packets and still closed no
    // window. A stream without packets is left out, since its length is not what kept the list
    // empty.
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
    const char* listed = nullptr;
    // The switch names each mode and has no default, so a compiler that checks enum switches can
    // point here when a mode is added. Past it, listed is set.
    switch (options.mode) {
    case Mode::Frames:
        listed = "frame";
        break;
    case Mode::Gops:
        listed = "GOP";
        break;
    case Mode::Analysis:
    case Mode::Header:
    case Mode::Save:
    case Mode::Check:
    case Mode::Repair:
    case Mode::Remux:
    case Mode::Plot:
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary:
    case Mode::Playback:
        return {};
    }
    // An unset frames means that nothing was listed for this file, which differs from a listing
    // that found no streams; only the latter gets the line.
    if (!result.frames || !result.frames->streams.empty()) {
        return {};
    }
    return OutputLine(result.path + ": no RealVideo stream: no " + listed + " to list",
                      options.stderrTerminal);
}

namespace {

// The text of a file read without an error, in the mode's form; damaged is set when the file
// leaves the run's status at 3.
std::string TextOf(const FileResult& result, const Options& options, bool& damaged) {
    // Each mode dereferences the part of result that its run fills, without a test. Call this only
    // for a result without an error, made in the same mode as options names.
    switch (options.mode) {
    case Mode::Analysis:
        return analysis::AnalysisFileContent(result.analysis->snapshot);
    case Mode::Header:
        return result.headerReport;
    case Mode::Save:
        return OutputLine(realmedia::ShownName(result.savedName), options.stdoutTerminal);
    case Mode::Check: {
        std::string text = CheckText(result.path, *result.check, options.stdoutTerminal);
        if (result.decode) {
            text += DecodeText(*result.decode, options.stdoutTerminal);
        }
        // Only the Damaged verdict counts; a file with mere warnings leaves the flag unset.
        damaged = result.check->verdict == integrity::Verdict::Damaged;
        return text;
    }
    case Mode::Repair: {
        std::string text = RepairText(result.path, *result.repair, options.stdoutTerminal);
        if (result.decode) {
            text += RepairDecodeText(*result.repair, *result.decode, result.decodedCopy,
                                     options.stdoutTerminal);
        }
        // The flag tells what the repair left behind, not what it found: a file whose damage was
        // all mended does not set it.
        damaged = RepairLeftDamage(*result.repair);
        return text;
    }
    case Mode::Remux:
        // A remux counts as damaged as soon as something was dropped, although the file was
        // written.
        damaged = result.remux->figures.dropped > 0;
        return RemuxText(result.path, *result.remux, options.stdoutTerminal);
    case Mode::Frames:
    case Mode::Gops:
        return result.records;
    case Mode::Playback:
        return PlaybackText(result, options);
    case Mode::Plot: // drawn by their own commands, never file by file
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary:
        break;
    }
    return {};
}

} // namespace

FileOutput WriteText(const FileResult& result, const Options& options) {
    FileOutput output;
    output.err = WarningLines(result, options);
    if (result.error) {
        output.err += ErrorLine(result, options);
        output.failed = true;
        // Frame and GOP records are made while the file is read, so a failure midway still leaves
        // valid ones to print.
        output.out = result.records; // --frames, --gops: those made before the error
    } else {
        output.out = TextOf(result, options, output.damaged);
    }
    // The remarks explain a successful result that looks thin. A failed file already has its error
    // line.
    if (!result.error) {
        output.err += NoVideoLine(result, options) + ShortWalkLine(result, options) +
                      NoWindowLine(result, options) + NoFramesLine(result, options);
    }
    return output;
}

// Written once for the run, so it depends on the options alone and not on any file's result.
std::string OutputStart(const Options& options) {
    switch (options.mode) {
    case Mode::Frames:
    case Mode::Gops:
        return RecordsHeader(options);
    case Mode::Analysis:
        return options.format == Format::Csv ? "file,window,end_ms,bitrate,frames\n" : "";
    case Mode::Header:
    case Mode::Save:
    case Mode::Check:
    case Mode::Repair:
    case Mode::Remux:
    case Mode::Plot:
    case Mode::ContactSheet:
    case Mode::Thumbnails:
    case Mode::Summary:
    case Mode::Playback:
        break;
    }
    return {};
}

// The text format leaves the switch and returns below, which also gives the function a return
// after the last case.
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
