// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Options.h"

#include "codepage/CodePage.h"
#include "frames/BufferModel.h"
#include "plot/PlotGeometry.h"
#include "realmedia/Checked.h"
#include "report/Collection.h"
#include "report/Output.h"
#include "report/RemuxCommand.h"
#include "report/RepairCommand.h"
#include "report/RunOutputs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace report {

namespace {

// The arguments travel through the parser as Latin-1, which maps every byte to one character and
// back, so that names keep their bytes whatever the locale's encoding.
QString FromBytes(const char* bytes) {
    return QString::fromLatin1(bytes);
}
// The way back from FromBytes: a two-byte UTF-8 letter came in as two characters and leaves as the
// same two bytes. Characters beyond Latin-1 would not survive, so messages that pass through here
// must not contain them.
std::string Bytes(const QString& text) {
    return text.toLatin1().toStdString();
}

// Prints the message and returns the usage status, so that ParseOptions can return the call's
// result directly. The message may quote an argument, which Bytes turns back into the bytes the
// caller typed.
int UsageError(const QString& message) {
    std::string line = "korvane-report: " + Bytes(message) + " (see --help)";
    line = OutputLine(line, ::isatty(2) != 0);
    std::fputs(line.c_str(), stderr);
    return kExitUsage;
}

// Turns a failed write into the exit status. A reader that has gone away gets a status of its own
// and no message; other failures print the error line kept by the output.
int WriteFailed(const StandardOutput& out) {
    if (out.ReaderGone()) {
        return kExitReaderGone;
    }
    std::fputs(out.ErrorLine().c_str(), stderr);
    return kExitSomeFailed;
}

// The whole text as an integer from low to high (digits only), else nothing.
std::optional<std::int16_t> IntegerIn(const std::string& text, std::int16_t low,
                                      std::int16_t high) {
    // Parsed wider than the result, so that 40000 for --ranges is read whole and then refused by
    // the comparison with high.
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must end where the text ends, so "5s" is refused, and from_chars itself takes
    // neither a leading space nor a plus sign. The test for '-' also catches "-0", whose value
    // alone would pass with a low of 0.
    if (error != std::errc() || stop != end || text.empty() || text.front() == '-' || value < low ||
        value > high) {
        return std::nullopt;
    }
    // Nothing is lost here: the value lies between low and high, which are themselves 16-bit.
    return static_cast<std::int16_t>(value);
}

// "MS[,MS...]": 1 to 256 times of 0 to 2147483647 ms, digits only; else nothing.
std::optional<std::vector<std::int32_t>> TimesIn(const std::string& text) {
    std::vector<std::int32_t> times;
    std::size_t from = 0;
    while (times.size() < 256) {
        // With no comma left, find gives npos and min turns it into the end of the text. For
        // "500,1500" the first item ends at 3, the second runs from 4 to 8, and 8 being the size
        // ends the list.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view item(text.data() + from, comma - from);
        std::int32_t ms = 0;
        const auto [stop, error] = std::from_chars(item.data(), item.data() + item.size(), ms);
        // A value above 2147483647 does not fit the 32-bit ms and comes back as an error. An empty
        // item, as in "500,,900" or after the last comma of "500,", refuses the whole list;
        // emptiness is tested first because front() needs a character.
        if (item.empty() || item.front() == '-' || error != std::errc() ||
            stop != item.data() + item.size()) {
            return std::nullopt;
        }
        times.push_back(ms);
        if (comma == text.size()) {
            return times;
        }
        from = comma + 1;
    }
    // Reached when 256 times have been taken and a comma still follows the last one, so a list of
    // 257 is refused rather than cut short.
    return std::nullopt;
}

// The modes and what each writes: one row each, in the order the messages name them.
struct ModeRow {
    Mode mode;
    const char* option;
    // Whether the mode has a form in each output format; ChooseMode refuses the pairs marked
    // false.
    bool text, json, csv;
};
// Mode::Analysis has no row, since it is what remains when none of these options is given. The
// option names must match those declared in DeclareOptions, because the parser is asked for them
// by name.
constexpr ModeRow kModes[] = {
    {Mode::Header, "header", true, true, false},
    {Mode::Save, "save", true, false, false},
    {Mode::Check, "check", true, true, false},
    {Mode::Repair, "repair", true, true, false},
    {Mode::Remux, "remux", true, true, false},
    {Mode::Plot, "plot", true, false, false},
    {Mode::ContactSheet, "contact-sheet", true, false, false},
    {Mode::Thumbnails, "thumbnails", true, true, false},
    {Mode::Summary, "summarize", true, true, false},
    {Mode::Frames, "frames", true, true, true},
    {Mode::Gops, "gops", true, true, true},
    {Mode::Playback, "playback", true, false, false},
};

// The one mode the options give (the analysis when none does), its value and its format; the
// usage error's message when two modes are given or the mode has no form in the format.
QString ChooseMode(const QCommandLineParser& parser, Options& options) {
    // Points into the constant table, and doubles as the sign that a mode was already found.
    const ModeRow* chosen = nullptr;
    for (const ModeRow& row : kModes) {
        if (!parser.isSet(QString::fromLatin1(row.option))) {
            continue;
        }
        // The message names the two in table order, not in the order typed: "--save --header"
        // gives "--header and --save do not go together".
        if (chosen != nullptr) {
            return QStringLiteral("--%1 and --%2 do not go together: give one of them")
                .arg(QString::fromLatin1(chosen->option), QString::fromLatin1(row.option));
        }
        chosen = &row;
    }
    // The analysis can be written in all three formats, so it returns without the format test
    // below.
    if (chosen == nullptr) {
        options.mode = Mode::Analysis;
        return {};
    }
    options.mode = chosen->mode;
    // Reads options.format, so TakeFormat must have run before. For example, --save with --format
    // json finds json false in its row and is refused, while --format text passes for every row.
    const bool written = options.format == Format::Text   ? chosen->text
                         : options.format == Format::Json ? chosen->json
                                                          : chosen->csv;
    // Playback gets a message of its own because its figures do exist in JSON, in the output of
    // the analysis, and the caller is told where.
    if (!written && options.mode == Mode::Playback) {
        return QStringLiteral("--playback has no %1 form: the JSON of the analysis (--format json "
                              "without --playback) has its figures in frames, gops and buffer")
            .arg(options.format == Format::Json ? QStringLiteral("JSON") : QStringLiteral("CSV"));
    }
    if (!written) {
        return QStringLiteral("--%1 has no %2 form")
            .arg(QString::fromLatin1(chosen->option),
                 options.format == Format::Json ? QStringLiteral("JSON") : QStringLiteral("CSV"));
    }
    return {};
}

// Every option, in the order --help lists them.
void DeclareOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Writes the bitrate analysis of RealMedia files (.rm, .rmvb), as the Save Analyse button "
        "of Korvane would save it, to standard output.\n"
        "A folder is walked recursively, names sorted, and gives every file that begins with "
        ".RMF.\n"
        "\n"
        "Exit status: 0 when every file was read, 1 when at least one failed (its error goes to "
        "standard error, or into its JSON line) or the output could not be written, 2 for a "
        "usage error; with --check, 3 when a file is damaged, with --repair, 3 when a damaged "
        "file could not be repaired, with --remux, 3 when a copy left out frames that are not "
        "whole (1 wins over 3); 130 or 143 when SIGINT or SIGTERM "
        "interrupted the run; 141 when the reader of the output went away.");
    parser.addHelpOption();
    parser.addVersionOption();
    // The names given here are looked up again as plain strings in kModes, kValued, kConfined and
    // the Take functions. A name changed in one place only would make isSet answer false there, as
    // if the option had not been given.
    const QCommandLineOption headerOption("header", "Write only the header report of each file.");
    // The last argument is the default: value() returns "1" when the option is absent, while
    // isSet() stays false. TakeSettings can therefore check the value without asking whether it
    // was given.
    const QCommandLineOption windowOption("window", "Window size in seconds, 1 to 32 (default 1).",
                                          "SECONDS", "1");
    const QCommandLineOption rangesOption(
        "ranges", "Number of bitrate ranges, 2 to 32767 (default 10).", "N", "10");
    const QCommandLineOption saveOption(
        "save", "Save each analysis beside its file instead, and print the saved name.");
    const QCommandLineOption formatOption(
        "format",
        "Output format: text (default, the analysis file), json (one JSON object per file and "
        "line) or csv (one row per window).",
        "FORMAT", "text");
    const QCommandLineOption codePageOption(
        "codepage",
        "Windows code page of the texts in the files, for the JSON output: 1250-1258, 874, 932, "
        "936, 949 or 950 (default: the one of the locale, else 1252).",
        "N");
    const QCommandLineOption jobsOption(
        "jobs", "Files analysed in parallel (default: the number of processors).", "N");
    const QCommandLineOption checkOption(
        "check", "Check each file's integrity instead: a line \"FILE: ok|warnings|damaged\", "
                 "then one per finding (severity, code, offset, message); with --format json a "
                 "\"check\" member.");
    const QCommandLineOption plotOption(
        "plot", "Draw the video bitrate of FILE over time into OUT, a .png or .svg picture.",
        "OUT");
    const QCommandLineOption plotSizeOption(
        "plot-size", "Size of the --plot picture in pixels (default 1200x500).", "WxH", "1200x500");
    const QCommandLineOption viewOption(
        "view",
        "What --plot draws: windows (default, the windows' bitrate), frames (every frame's size, "
        "coloured by picture type), gops (every GOP's bitrate) or buffer (the player's buffer at "
        "the --link rate after the --preroll).",
        "VIEW", "windows");
    const QCommandLineOption contactSheetOption(
        "contact-sheet",
        "Draw a grid of FILE's keyframes, spread over its playing time, into OUT (.png).", "OUT");
    const QCommandLineOption thumbnailsOption(
        "thumbnails", "Write one PNG per keyframe chosen from FILE into DIR, named by time.",
        "DIR");
    // The default of 16 does not count as given, which lets TakePictureOptions tell a typed
    // --pictures from an absent one when --at is there.
    const QCommandLineOption picturesOption(
        "pictures", "Keyframes --contact-sheet and --thumbnails show, 1 to 256 (default 16).", "K",
        "16");
    const QCommandLineOption atOption(
        "at",
        "With --contact-sheet or --thumbnails, the keyframe nearest each of these times in ms "
        "(each keyframe once), instead of --pictures K spread over the playing time.",
        "MS[,MS...]");
    const QCommandLineOption progressOption(
        "progress-lines",
        "With --check, --repair or --remux of one file, write \"progress DONE TOTAL\" to "
        "standard error as it is read, at most ten lines a second: TOTAL is the file's size, "
        "DONE how far the run has read, in bytes of it; the last line has DONE equal to TOTAL.");
    const QCommandLineOption framesOption(
        "frames", "Write one record per video frame instead: stream, frame, time, bytes, picture "
                  "type, keyframe flag, packets, complete (a table, --format csv or json).");
    const QCommandLineOption gopsOption(
        "gops", "Write one record per GOP instead: stream, GOP, start, frames, ms, bytes, "
                "bitrate (a table, --format csv or json).");
    const QCommandLineOption playbackOption(
        "playback", "Write the frames by picture type, the GOPs and whether the file plays over "
                    "the link without a stall, one screen a file, instead (text only: the JSON "
                    "of the analysis has these figures in frames, gops and buffer).");
    const QCommandLineOption linkOption(
        "link",
        "The link rate of the buffer model, bits per second with an optional k or M "
        "(1.5M), or modem28, modem56, isdn, isdn2, dsl (default: the file's announced maximum "
        "bitrate).",
        "RATE");
    const QCommandLineOption prerollOption(
        "preroll", "The preroll of the buffer model in ms (default: the file's announced one).",
        "MS");
    const QCommandLineOption decodeOption(
        "decode", "With --check or --repair, decode every frame of every stream with libavcodec "
                  "too (on the repaired copy), each failure a finding; with --frames, each "
                  "frame's outcome and the MD5 of its picture.");
    const QCommandLineOption repairOption = RepairOption();
    // Options appear in the help in the order they are added, not in the order the variables are
    // built, so this one comes ahead of the lists below.
    parser.addOption(decodeOption);
    const QCommandLineOption remuxOption = RemuxOption();
    const QCommandLineOption substreamOption = SubstreamOption();
    parser.addOptions({headerOption, windowOption, rangesOption, saveOption, formatOption,
                       codePageOption, jobsOption, checkOption, repairOption, plotOption,
                       plotSizeOption, viewOption, framesOption, gopsOption, playbackOption,
                       linkOption, prerollOption, remuxOption, substreamOption});
    parser.addOptions({contactSheetOption, thumbnailsOption, picturesOption, atOption});
    parser.addOption(progressOption);
    parser.addOptions(CollectionOptions());
    parser.addOption(QCommandLineOption(
        "summarize", "Read the FILEs as JSON lines of runs (- for standard input) and write one "
                     "summary of the collection they describe; with --format json as JSON."));
    // This only describes the arguments for the help text; TakePaths is what insists on at least
    // one FILE or a --files-from list.
    parser.addPositionalArgument("FILE", "RealMedia files or folders to read.", "FILE...");
}

// --help and --version, written whole to standard output: the run's status.
int WriteHelpOrVersion(const QCommandLineParser& parser) {
    StandardOutput out;
    // Both help options print the same text, and help wins when --version is given as well.
    const bool help =
        parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    const std::string text = help ? parser.helpText().toStdString()
                                  : (QCoreApplication::applicationName() + ' ' +
                                     QCoreApplication::applicationVersion() + '\n')
                                        .toStdString();
    // Success needs the write and the close, since an output error may show only at the close. If
    // Write fails, Close is skipped and WriteFailed picks the status from the state of the output.
    return out.Write(text) && out.Close() ? kExitAllRead : WriteFailed(out);
}

// The options whose value may not be empty: an empty one is a slip of the caller's (a variable
// that was not set, say), never a choice: --plot '' must not quietly mean "no picture".
constexpr const char* kValued[] = {
    "window",     "ranges",   "format", "codepage", "jobs",      "plot",
    "plot-size",  "repair",   "view",   "link",     "preroll",   "contact-sheet",
    "thumbnails", "pictures", "at",     "remux",    "substream",
};

// The first of the steps in ParseOptions, because ChooseMode needs the format to judge the mode.
// The words are matched exactly, so "JSON" is refused, and an absent option gives the declared
// default, "text".
QString TakeFormat(const QCommandLineParser& parser, Options& options) {
    const QString format = parser.value(QStringLiteral("format"));
    if (format == "text") {
        options.format = Format::Text;
    } else if (format == "json") {
        options.format = Format::Json;
    } else if (format == "csv") {
        options.format = Format::Csv;
    } else {
        return "unknown format \"" + format + "\": text, json or csv";
    }
    return {};
}

// The settings of the analysis and of the run, which every mode takes. They are checked once,
// before any file is read, rather than failing every file, and reach the work as numbers.
QString TakeSettings(const QCommandLineParser& parser, Options& options) {
    const QString windowText = parser.value(QStringLiteral("window"));
    // The bounds repeat those in the option's help text; a change to one needs the other. "33"
    // parses but exceeds 32, and "1.5" stops at the point, so both end in the message below.
    const auto window = IntegerIn(Bytes(windowText), 1, 32);
    if (!window) {
        return "--window needs a whole number of seconds from 1 to 32, not \"" + windowText + "\"";
    }
    options.windowSeconds = *window;
    const QString rangesText = parser.value(QStringLiteral("ranges"));
    const auto ranges = IntegerIn(Bytes(rangesText), 2, 32767);
    if (!ranges) {
        return "--ranges needs a whole number from 2 to 32767, not \"" + rangesText + "\"";
    }
    options.ranges = *ranges;
    // Taken from the system locale once here and kept as bytes in the locale's encoding.
    options.decimalSeparator = QLocale::system().decimalPoint().toLocal8Bit().toStdString();

    // The locale supplies the default and --codepage replaces it. Only a code page that was typed
    // goes through the test against the known ones.
    options.codePage = codepage::AnsiCodePage(QLocale::system());
    if (parser.isSet(QStringLiteral("codepage"))) {
        const QString codePage = parser.value(QStringLiteral("codepage"));
        bool ok = false;
        options.codePage = codePage.toInt(&ok);
        // Text that is not a number makes toInt return 0 with ok false, so ok is tested as well as
        // the number.
        if (!ok || !codepage::IsKnownCodePage(options.codePage)) {
            return "unknown code page \"" + codePage + "\": 1250-1258, 874, 932, 936, 949 or 950";
        }
    }
    // hardware_concurrency may return 0 when the number of processors is not known; max makes that
    // one job. An explicit --jobs then replaces this figure.
    options.jobs = realmedia::Saturate<int>(std::max(1U, std::thread::hardware_concurrency()));
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        options.jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > 1024) {
            return QStringLiteral("--jobs needs a number from 1 to 1024");
        }
    }
    // Called in this step so that the collection options are in place before TakeModeOptions asks
    // CollectionGiven and TakePaths looks at filesFrom.
    return TakeCollectionOptions(parser, options);
}

// The values of the options only some modes take: checked whatever the mode, so that a wrong
// one is named even where it would not be used.
QString TakeValues(const QCommandLineParser& parser, Options& options) {
    const QString picturesText = parser.value(QStringLiteral("pictures"));
    // The upper limit is the same 256 that TimesIn puts on the times of --at, so both ways of
    // choosing keyframes have one ceiling.
    const auto count = IntegerIn(Bytes(picturesText), 1, 256);
    if (!count) {
        return "--pictures needs a whole number from 1 to 256, not \"" + picturesText + "\"";
    }
    options.pictures = *count;
    const QString view = parser.value(QStringLiteral("view"));
    if (view == "windows") {
        options.plotView = PlotView::Windows;
    } else if (view == "frames") {
        options.plotView = PlotView::Frames;
    } else if (view == "gops") {
        options.plotView = PlotView::Gops;
    } else if (view == "buffer") {
        options.plotView = PlotView::Buffer;
    } else {
        return "unknown view \"" + view + "\": windows, frames, gops or buffer";
    }
    const QString size = parser.value(QStringLiteral("plot-size"));
    // At most five digits a side, so that toInt cannot overflow: the largest is 99999. The
    // expression is static and so is compiled once.
    static const QRegularExpression kSize(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
    const QRegularExpressionMatch match = kSize.match(size);
    // A size that does not match becomes 0 by 0 and goes on to the same range test as one that
    // does; "1200x500" gives 1200 and 500.
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (width < plot::kMinWidth || width > plot::kMaxSide || height < plot::kMinHeight ||
        height > plot::kMaxSide) {
        return QStringLiteral(
                   "--plot-size: \"%1\" is not WIDTHxHEIGHT in pixels, %2 to %4 wide and "
                   "%3 to %4 high")
            .arg(size)
            .arg(plot::kMinWidth)
            .arg(plot::kMinHeight)
            .arg(plot::kMaxSide);
    }
    options.plotSize = PlotSize{width, height};
    // Without the option bestSubstream keeps the value Options starts with. That --substream
    // belongs to --remux is not tested here but by Refused, through kConfined.
    if (parser.isSet(QStringLiteral("substream"))) {
        const QString which = parser.value(QStringLiteral("substream"));
        if (which != "all" && which != "best") {
            return "unknown --substream \"" + which + "\": all or best";
        }
        options.bestSubstream = which == "best";
    }
    // When the option is absent linkBps stays unset, which leaves room for the file's announced
    // maximum bitrate to take its place. Inside this branch an unset rate means the text was
    // refused.
    if (parser.isSet(QStringLiteral("link"))) {
        const QString link = parser.value(QStringLiteral("link"));
        options.linkBps = frames::ParseLinkRate(Bytes(link));
        if (!options.linkBps) {
            return "--link needs bits per second (with k or M) from 1 to 2147483647, or modem28, "
                   "modem56, isdn, isdn2 or dsl, not \"" +
                   link + "\"";
        }
    }
    if (parser.isSet(QStringLiteral("preroll"))) {
        const QString preroll = parser.value(QStringLiteral("preroll"));
        const std::string text = Bytes(preroll);
        // Read as 64 bits so that a number such as 3000000000 is parsed and then refused by the
        // upper limit. from_chars leaves the variable alone when it finds no number, so it starts
        // at an invalid -1.
        std::int64_t ms = -1;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, ms);
        // "500ms" is refused because parsing stops before the end of the text. A preroll of 0 is
        // valid and differs from none given, which leaves prerollMs unset.
        if (error != std::errc() || stop != end || ms < 0 || ms > 2147483647) {
            return "--preroll needs whole ms from 0 to 2147483647, not \"" + preroll + "\"";
        }
        options.prerollMs = ms;
    }
    return {};
}

// The options that belong to some modes only, in the order they are refused: a mode that takes
// none of one refuses it as "--OPTION goes with MODES".
enum Confined : unsigned {
    // Each option has a bit of its own, so that a mode can state all it takes as one number:
    // --check passes 4 + 16 = 20.
    kPicturesOption = 1U << 0,
    kAtOption = 1U << 1,
    kProgressOption = 1U << 2,
    kViewOption = 1U << 3,
    kDecodeOption = 1U << 4,
    kSubstreamOption = 1U << 5,
};
// Ties an option's bit to its name on the command line and to the modes quoted when it is refused.
struct ConfinedRow {
    Confined option;
    const char* name;
    // Text for the message only: the modes that really take the option are those whose case in
    // TakeModeOptions passes its bit, and the two must be kept in step.
    const char* goesWith;
};
// Refused reports the first match, so the row order decides which of several misplaced options is
// named: --check with both --view and --pictures complains about --pictures.
constexpr ConfinedRow kConfined[] = {
    {kPicturesOption, "pictures", "--contact-sheet or --thumbnails"},
    {kAtOption, "at", "--contact-sheet or --thumbnails"},
    {kProgressOption, "progress-lines", "--check, --repair or --remux"},
    {kViewOption, "view", "--plot"},
    {kDecodeOption, "decode", "--check, --repair or --frames"},
    {kSubstreamOption, "substream", "--remux"},
};

// The first option given that the mode does not take (taken: those it does), else "".
QString Refused(const QCommandLineParser& parser, unsigned taken) {
    for (const ConfinedRow& row : kConfined) {
        // With --check, taken is 20; --view has bit 8, and 20 & 8 is 0, so a given --view is
        // refused with "--view goes with --plot". Only options actually typed count, so the
        // default of --view troubles no mode.
        if ((taken & row.option) == 0 && parser.isSet(QString::fromLatin1(row.name))) {
            return QStringLiteral("--%1 goes with %2")
                .arg(QString::fromLatin1(row.name), QString::fromLatin1(row.goesWith));
        }
    }
    return {};
}

// Whether the options of a run over a collection are given, which the modes of one FILE (and
// --summarize, which reads its own) refuse.
bool CollectionGiven(const Options& options) {
    // Reads the fields that TakeCollectionOptions fills, so it must be called after TakeSettings.
    // A shardCount of 1 counts as no sharding.
    return !options.filesFrom.empty() || options.shardCount > 1 || !options.outputPath.empty() ||
           !options.joblogPath.empty();
}

// Of --check, --repair DIR, --remux DIR and --frames, the options taken: with --progress-lines
// (not --frames), how far the one file is read; with --decode (not --remux), every frame
// decoded too.
QString TakeCopyOptions(const QCommandLineParser& parser, Options& options, unsigned taken) {
    // The flag is set only if the mode takes the option as well. For --frames, whose mask has only
    // the decode bit, it stays false and Refused reports a given --progress-lines.
    options.progressLines =
        (taken & kProgressOption) != 0 && parser.isSet(QStringLiteral("progress-lines"));
    options.decode = (taken & kDecodeOption) != 0 && parser.isSet(QStringLiteral("decode"));
    return Refused(parser, taken);
}

// --plot OUT: one FILE, its picture, the picture's size and view; the buffer view's --link and
// --preroll are taken with the values.
QString TakePlotOptions(const QCommandLineParser& parser, Options& options) {
    // Cannot be empty here: ParseOptions has already refused an empty value for every option in
    // kValued. The same holds for the directories and picture paths taken by the other modes.
    options.plotPath = Bytes(parser.value(QStringLiteral("plot")));
    if (CollectionGiven(options)) {
        return QStringLiteral("--plot draws one FILE; it takes none of --files-from, --shard, "
                              "--output and --joblog");
    }
    return Refused(parser, kViewOption);
}

// --contact-sheet OUT and --thumbnails DIR: one FILE, the pictures' place and their count.
QString TakePictureOptions(const QCommandLineParser& parser, Options& options) {
    // Two modes share this function, so the name of the one given is kept both to fetch its value
    // and to word the refusal.
    const QString option = options.mode == Mode::ContactSheet ? QStringLiteral("contact-sheet")
                                                              : QStringLiteral("thumbnails");
    options.picturesPath = Bytes(parser.value(option));
    if (CollectionGiven(options)) {
        return "--" + option +
               " reads one FILE; it takes none of --files-from, --shard, --output and --joblog";
    }
    // Options of other modes are refused before --at is looked at, so a misplaced --view is
    // reported ahead of a malformed list of times.
    if (QString refused = Refused(parser, kPicturesOption | kAtOption); !refused.isEmpty()) {
        return refused;
    }
    if (parser.isSet(QStringLiteral("at"))) {
        // Typing --pictures 16 beside --at is refused too, although 16 is the default, since isSet
        // asks whether the option was typed and not what it holds.
        if (parser.isSet(QStringLiteral("pictures"))) {
            return QStringLiteral("--at and --pictures do not go together: --at chooses the "
                                  "keyframes by their times");
        }
        const QString at = parser.value(QStringLiteral("at"));
        const std::optional<std::vector<std::int32_t>> times = TimesIn(Bytes(at));
        if (!times) {
            return "--at needs 1 to 256 times in whole ms from 0 to 2147483647, separated by "
                   "commas, not \"" +
                   at + "\"";
        }
        // The times are kept as typed, in their order and with any repeats. Without --at the list
        // is left as it was and options.pictures sets the count.
        options.atMs = *times;
    }
    return {};
}

// What each mode takes of its own, and the refusal of what it does not.
QString TakeModeOptions(const QCommandLineParser& parser, Options& options) {
    // Relies on ChooseMode having set the mode. There is no default label, so a compiler that
    // checks switches over enums can point out a mode added later without a case.
    switch (options.mode) {
    case Mode::Analysis:
    case Mode::Header:
    case Mode::Save:
    case Mode::Gops:
    case Mode::Playback:
        // A mask of 0 takes none of the confined options, so any of them that was typed is
        // refused.
        return Refused(parser, 0);
    case Mode::Check:
        return TakeCopyOptions(parser, options, kProgressOption | kDecodeOption);
    case Mode::Repair:
        options.repairDir = Bytes(parser.value(QStringLiteral("repair")));
        return TakeCopyOptions(parser, options, kProgressOption | kDecodeOption);
    case Mode::Remux:
        options.remuxDir = Bytes(parser.value(QStringLiteral("remux")));
        // The mask decides what --remux accepts: --progress-lines and --substream pass, while
        // --decode is refused. The value of --substream was already read in TakeValues.
        return TakeCopyOptions(parser, options, kProgressOption | kSubstreamOption);
    case Mode::Frames:
        return TakeCopyOptions(parser, options, kDecodeOption);
    case Mode::Plot:
        return TakePlotOptions(parser, options);
    case Mode::ContactSheet:
    case Mode::Thumbnails:
        return TakePictureOptions(parser, options);
    case Mode::Summary:
        // Checked before Refused, so a collection option is reported ahead of a misplaced confined
        // one.
        if (CollectionGiven(options)) {
            return QStringLiteral("--summarize reads its FILEs; it takes none of --files-from, "
                                  "--shard, --output and --joblog");
        }
        return Refused(parser, 0);
    }
    return {};
}

// The FILE arguments, as bytes, and the outputs checked against them.
QString TakePaths(const QCommandLineParser& parser, Options& options) {
    // Goes back through Bytes so that a name in any encoding reaches the file system with the
    // bytes the shell passed.
    for (const QString& path : parser.positionalArguments()) {
        options.paths.push_back(Bytes(path));
    }
    // A --files-from list can stand in for FILE arguments, which is why both must be empty for
    // this error.
    if (options.paths.empty() && options.filesFrom.empty()) {
        return QStringLiteral("no FILE given");
    }
    for (const std::string& path : options.paths) {
        // kValued covers only options, so an empty argument, such as a quoted variable that was
        // not set, is caught here.
        if (path.empty()) {
            return QStringLiteral("an empty FILE name");
        }
    }
    // Opening an output empties it: never one of the files the run reads.
    if (const std::string clash =
            OutputAmongInputs(OutputsOf(options), options.paths, options.filesFrom);
        !clash.empty()) {
        // The clash message is made of bytes and may hold a file name, so it takes the Latin-1 way
        // that UsageError will reverse.
        return FromBytes(clash.c_str());
    }
    return {};
}

} // namespace

// Returns the checked options, or the exit status when the run is to end at once: after a usage
// error, or after help or version text. No FILE is opened for analysis here, so a mistake on the
// command line is reported before any of that work begins.
std::variant<Options, int> ParseOptions(int argc, const char* const* argv) {
    QCommandLineParser parser;
    DeclareOptions(parser);
    QStringList arguments;
    // Starts at 0 because parse() expects the program's name as the first entry and skips it.
    for (int i = 0; i < argc; ++i) {
        arguments << FromBytes(argv[i]);
    }
    // parse() only reports an error, whereas process() would print and exit by itself, bypassing
    // UsageError and the statuses used here.
    if (!parser.parse(arguments)) {
        return UsageError(parser.errorText());
    }
    // Asked before any value is checked, so "--window 99 --help" still prints the help. An unknown
    // option, however, has already ended the run above.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
        parser.isSet(QStringLiteral("version"))) {
        return WriteHelpOrVersion(parser);
    }
    for (const char* name : kValued) {
        const QString option = QString::fromLatin1(name);
        // Asks isSet first, since options without a default also give an empty value when they are
        // merely absent.
        if (parser.isSet(option) && parser.value(option).isEmpty()) {
            return UsageError("--" + option + " needs a value");
        }
    }
    Options options;
    // The order matters: the format is needed to choose the mode, the collection settings and the
    // mode are needed for the mode's own options, and the paths come last, when the outputs to
    // compare them with are known. All steps share one signature.
    for (const auto take :
         {TakeFormat, ChooseMode, TakeSettings, TakeValues, TakeModeOptions, TakePaths}) {
        // An empty string means success; the first message ends the run, so the caller sees one
        // error at a time.
        if (const QString error = take(parser, options); !error.isEmpty()) {
            return UsageError(error);
        }
    }
    // Descriptors 1 and 2 are asked separately, because either can be redirected while the other
    // stays on the terminal.
    options.stdoutTerminal = ::isatty(1) != 0;
    options.stderrTerminal = ::isatty(2) != 0;
    return options;
}

} // namespace report
