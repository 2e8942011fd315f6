// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Collection.h"

#include "analysis/StopRequest.h"
#include "realmedia/Error.h"
#include "realmedia/NameText.h"
#include "report/Options.h"

#include <QCommandLineParser>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace report {

namespace {

// Supports runs over many files: it checks the collection options, reads name lists, assigns paths
// to shards and opens the run's output and job log. TakeCollectionOptions fills Options, from
// which OpenRunFiles later works. NameList must be opened before it yields names; its Next keeps a
// buffer across reads and waits through Readable, so a stop request can end the wait. Names and
// paths are handled as raw bytes.
std::string Bytes(const QString& text) {
    return text.toLatin1().toStdString(); // the parser holds the arguments as Latin-1
}

// K/N with 0 <= K < N <= 2^31, digits only.
bool ParseShard(const std::string& text, std::uint32_t& index, std::uint32_t& count) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    // The whole piece must be a number: from_chars stops at the first other character, so "4x"
    // leaves stop before end, and a value too large for 32 bits sets error. The empty test comes
    // before front(), which needs a character.
    const auto number = [](std::string_view digits, std::uint32_t& value) {
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        return !digits.empty() && digits.front() != '-' && error == std::errc() && stop == end;
    };
    const std::string_view all(text);
    // The split is at the first slash, so "1/2/3" leaves "2/3" as the count and is refused. "3/4"
    // passes and "4/4" does not. index and count may already be written when the result is false.
    return number(all.substr(0, slash), index) && number(all.substr(slash + 1), count) &&
           count >= 1 && count <= (1U << 31) && index < count;
}

// The whole content of a file, or of standard input for "-"; false with the message.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + realmedia::QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot read " + realmedia::QuotedName(path) + ": " + std::strerror(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd != STDIN_FILENO) {
        ::close(fd);
    }
    // Success is judged by error alone, so the caller must pass it in empty. After a failed read,
    // bytes still holds what came before it.
    return error.empty();
}

} // namespace

NameList::~NameList() {
    // Descriptor 0 is standard input, which this object did not open, and -1 means that nothing
    // was opened; neither is closed.
    if (m_fd > STDIN_FILENO) {
        ::close(m_fd);
    }
}

bool NameList::Open(const std::string& path, bool nulSeparated, std::string& error) {
    m_path = path;
    m_separator = nulSeparated ? '\0' : '\n';
    m_fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        error = "cannot open " + realmedia::QuotedName(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool NameList::Readable() const {
    // Without an open list there is nothing to wait for; Next then takes the missing descriptor as
    // the end of the list.
    if (m_fd < 0) {
        return true;
    }
    // A pipe or a terminal may keep the list waiting for its writer; a signal does not end the
    // wait (the handlers restart it), so the wait looks at the stop request ten times a second.
    pollfd list{m_fd, POLLIN, 0};
    while (true) {
        // poll returns 0 when its 100 ms run out. Only that and an interrupted wait reach the stop
        // test below.
        const int ready = ::poll(&list, 1, 100);
        if (ready != 0 && !(ready < 0 && errno == EINTR)) {
            return true; // names, the end of the list, or an error that the read tells
        }
        if (analysis::StopRequested() != 0) {
            return false;
        }
    }
}

// Takes names out of m_buffer and reads another block only when no whole name is left. With "a\nb"
// in the list, the first call gives "a", the second keeps "b", meets the end and gives "b", and
// the third returns false.
bool NameList::Next(std::string& name) {
    while (true) {
        const std::size_t end = m_buffer.find(m_separator, m_at);
        if (end != std::string::npos) {
            name.assign(m_buffer, m_at, end - m_at);
            m_at = end + 1;
            if (name.empty()) {
                continue;
            }
            return true;
        }
        // Reached only when no separator remains. The buffer is emptied here, so each later call
        // finds no name and returns false again.
        if (m_end) {
            // The text of the list ends its last name.
            name.assign(m_buffer, m_at);
            m_buffer.clear();
            m_at = 0;
            return !name.empty();
        }
        // Drops the names already given out and keeps the start of an unfinished one, so a name
        // split between two blocks is joined by the append below. m_at must go back to 0 with the
        // erase.
        m_buffer.erase(0, m_at);
        m_at = 0;
        if (!Readable()) {
            m_buffer.clear(); // the run is stopped: no more names
            m_end = true;
            return false;
        }
        char block[1 << 16];
        const ssize_t got = m_fd < 0 ? 0 : ::read(m_fd, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_error = "--files-from: cannot read " + realmedia::QuotedName(m_path) + ": " +
                      std::strerror(errno);
            // The unfinished name is dropped, since a name cut short by the failure could name
            // another file.
            m_buffer.clear();
            m_end = true;
            return false;
        }
        // No return here: the loop goes round once more so that text left without a separator
        // still comes out as the last name.
        if (got == 0) {
            m_end = true;
        }
        m_buffer.append(block, static_cast<std::size_t>(got));
    }
}

// The order matters: the old job log is read and parsed before either file is opened for writing,
// so a log that cannot be read or parsed ends the run with the output untouched. Without --resume,
// keep stays empty and both files open with no length to keep.
bool OpenRunFiles(const Options& options, RunFiles& files, std::string& error) {
    std::optional<std::uint64_t> keep;
    if (options.resume) {
        std::string log;
        // A log that does not exist is no error at this point; the parser is given empty text
        // instead.
        if (::access(options.joblogPath.c_str(), F_OK) == 0 &&
            !ReadWhole(options.joblogPath, log, error)) {
            return false;
        }
        try {
            files.done = ParseJobLog(log);
        } catch (const realmedia::Error& fault) {
            error = realmedia::QuotedName(options.joblogPath) + ": " + fault.what();
            return false;
        }
        keep = files.done.outputEnd;
    }
    if (!options.outputPath.empty() && !files.out.Open(options.outputPath, keep, error)) {
        return false;
    }
    // On --resume the log is opened with the length of its whole entries, as the output was with
    // outputEnd, so the two stay in step.
    if (!options.joblogPath.empty() &&
        !files.log.Open(options.joblogPath,
                        options.resume ? std::optional(files.done.wholeBytes) : std::nullopt,
                        error)) {
        return false;
    }
    return true;
}

QList<QCommandLineOption> CollectionOptions() {
    return {
        QCommandLineOption(
            "files-from",
            "Read the names of the files (or folders) to read from LIST, one a line, besides "
            "the FILE arguments; - reads them from standard input.",
            "LIST"),
        QCommandLineOption("null", "The names of --files-from end with NUL bytes, as find "
                                   "-print0 writes them, instead of line feeds."),
        QCommandLineOption(
            "shard",
            "Read only the files of shard K of N (0 <= K < N), chosen by a stable hash of each "
            "path as given: N runs with K = 0 ... N-1 read every file once.",
            "K/N"),
        QCommandLineOption("output",
                           "Write the records to FILE instead of standard output, each whole "
                           "or not at all.",
                           "FILE"),
        QCommandLineOption(
            "joblog",
            "Write one JSON line per finished file to FILE, once its record is whole in the "
            "output: name, size, modification time, exit status, seconds.",
            "FILE"),
        QCommandLineOption(
            "resume",
            "With --joblog and --output: pass over the files the log names whose size and "
            "modification time are unchanged, cut what follows the last logged record off the "
            "output and append the others."),
    };
}

// An empty result means success; otherwise it is the usage message, and options may be partly
// filled.
QString TakeCollectionOptions(const QCommandLineParser& parser, Options& options) {
    // Further on, an empty string stands for an option that was not given, so "--output=" has to
    // be refused here or it would pass silently as absent.
    for (const char* name : {"files-from", "shard", "output", "joblog"}) {
        if (parser.isSet(QString::fromLatin1(name)) &&
            parser.value(QString::fromLatin1(name)).isEmpty()) {
            return QStringLiteral("--%1 needs a value").arg(QString::fromLatin1(name));
        }
    }
    options.filesFrom = Bytes(parser.value(QStringLiteral("files-from")));
    options.nullSeparated = parser.isSet(QStringLiteral("null"));
    if (options.nullSeparated && options.filesFrom.empty()) {
        return QStringLiteral("--null goes with --files-from");
    }
    if (parser.isSet(QStringLiteral("shard")) &&
        !ParseShard(Bytes(parser.value(QStringLiteral("shard"))), options.shardIndex,
                    options.shardCount)) {
        return "--shard needs K/N with 0 <= K < N, not \"" + parser.value(QStringLiteral("shard")) +
               "\"";
    }
    options.outputPath = Bytes(parser.value(QStringLiteral("output")));
    options.joblogPath = Bytes(parser.value(QStringLiteral("joblog")));
    options.resume = parser.isSet(QStringLiteral("resume"));
    if (options.resume && (options.outputPath.empty() || options.joblogPath.empty())) {
        return QStringLiteral("--resume needs --joblog and --output");
    }
    // The first test lets a run with neither option through, as two empty paths would compare
    // equal.
    if (!options.outputPath.empty() && options.outputPath == options.joblogPath) {
        return QStringLiteral("--output and --joblog need two files");
    }
    return {};
}

std::vector<std::string> SplitNameList(std::string_view list, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t end = list.find(separator);
        const std::string_view name = list.substr(0, end);
        if (!name.empty()) {
            names.emplace_back(name);
        }
        // Without the npos case, end + 1 would wrap to 0, nothing would be removed and the loop
        // would never finish.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return names;
}

// The hash's high half is a fraction of 2^32 that is scaled to count. With count 4, a high half of
// 0xC0000000 gives 0x300000000, and the shift leaves shard 3. The result stays below count for a
// count of at least 1. Changing a constant or a step would move paths to other shards, so runs
// that share a collection must all use the same function.
std::uint32_t ShardOf(std::string_view path, std::uint32_t count) {
    std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a, 64 bits
    for (const char byte : path) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which
        // would give other shards there than on platforms with unsigned char.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    // The finalizer of MurmurHash3: FNV-1a's high bits depend little on the last bytes, and
    // the scaling below takes the high bits.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    // The high 32 bits times count (at most 2^31) fit in 64 bits.
    return static_cast<std::uint32_t>(((hash >> 32) * count) >> 32);
}

} // namespace report
