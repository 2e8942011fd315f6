// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/TemporaryFiles.h"
#include "realmedia/NameText.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace analysis {

namespace {

// Every name is built as kStart, digits, kEnd. TemporaryLeaf spells the same pattern out in its
// format string, so a change to any of these three constants has to be made there too, or the
// program stops recognising its own files.
constexpr std::string_view kStart = ".korvane-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kRandomDigits = 6;

// An empty text counts as no number, so a name with nothing before or after its dash is refused.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The part between ".korvane-" and ".tmp", when leaf has both.
std::optional<std::string_view> Middle(std::string_view leaf) {
    // At least 9 + 4 = 13 characters, so the length computed below cannot wrap. The bare
    // ".korvane-.tmp" passes with an empty middle, which both callers then refuse.
    if (leaf.size() < kStart.size() + kEnd.size() || !leaf.starts_with(kStart) ||
        !leaf.ends_with(kEnd)) {
        return std::nullopt;
    }
    return leaf.substr(kStart.size(), leaf.size() - kStart.size() - kEnd.size());
}

// Signal 0 sends nothing and only tests whether the process exists. EPERM means it exists but
// belongs to another user, so it counts as running too.
bool Running(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

// The remainder and the zero padding give exactly six digits, which TemporaryOwner insists on:
// 12345678 becomes 345678 and 42 becomes 000042. The longest possible name, with a 20-character
// number, takes 41 bytes with its terminator and fits the buffer.
std::string TemporaryLeaf(unsigned random) {
    char leaf[48];
    std::snprintf(leaf, sizeof leaf, ".korvane-%ld-%06u.tmp", static_cast<long>(::getpid()),
                  random % 1000000U);
    return leaf;
}

bool IsTemporaryLeaf(std::string_view leaf) {
    const std::optional<std::string_view> middle = Middle(leaf);
    if (!middle) {
        return false;
    }
    if (middle->size() == kRandomDigits && AllDigits(*middle)) {
        return true; // an older name, without the process
    }
    return TemporaryOwner(leaf).has_value();
}

std::optional<long> TemporaryOwner(std::string_view leaf) {
    const std::optional<std::string_view> middle = Middle(leaf);
    if (!middle) {
        return std::nullopt;
    }
    // The first dash splits the middle, so "4321-000042" gives process 4321. A second dash would
    // fall into the random part and fail its digit test.
    const std::size_t dash = middle->find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view pid = middle->substr(0, dash);
    const std::string_view random = middle->substr(dash + 1);
    long value = 0;
    // The digit tests come first because from_chars accepts a minus sign and stops without an
    // error at the first other character. A number too large for long is refused by its error
    // code, and 0 because kill would take it for the caller's process group.
    if (!AllDigits(pid) || !AllDigits(random) || random.size() != kRandomDigits ||
        std::from_chars(pid.data(), pid.data() + pid.size(), value).ec != std::errc() ||
        value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::vector<StaleTemporary> FindStaleTemporaries(const std::string& folder, bool removeEnded) {
    std::vector<StaleTemporary> stale;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return stale;
    }
    // An empty folder is read as "." but adds nothing to the paths, so they stay bare names.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view leaf = entry->d_name;
        if (!IsTemporaryLeaf(leaf)) {
            continue;
        }
        StaleTemporary found;
        found.path = prefix + std::string(leaf);
        found.owner = TemporaryOwner(leaf);
        // A number that an unrelated process has since taken also counts as running, so such a
        // file is left alone and not listed.
        if (found.owner && Running(*found.owner)) {
            continue; // being written, by this process or another
        }
        // Without an owner nothing shows whether the writer has ended, so a file with an older
        // name is listed but never removed.
        if (removeEnded && found.owner) {
            // Removal goes through the open folder, so it acts on the folder that was read even if
            // its path now leads elsewhere. When it fails, removed stays false and the file is
            // still listed.
            found.removed = ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0;
        }
        stale.push_back(std::move(found));
    }
    ::closedir(dir);
    return stale;
}

// The missing owner is tested first, as the two later texts both name the process.
std::string StaleTemporaryLine(const StaleTemporary& stale) {
    const std::string quoted = realmedia::QuotedName(stale.path);
    if (!stale.owner) {
        return "stale temporary file " + quoted +
               " (left by an earlier version): no media file, it can be removed";
    }
    const std::string process = std::to_string(*stale.owner);
    if (stale.removed) {
        return "removed the stale temporary file " + quoted + " (its process, " + process +
               ", had ended)";
    }
    return "stale temporary file " + quoted + " (its process, " + process +
           ", has ended): no media file, it can be removed";
}

} // namespace analysis
