// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/CopyTarget.h"

#include "analysis/StopRequest.h"
#include "analysis/TemporaryFiles.h"
#include "realmedia/Error.h"
#include "realmedia/NameText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace repair {

namespace {

using realmedia::Error;
using realmedia::ErrorKind;

// Copied per call, so that a request to stop is seen between pieces.
constexpr std::uint64_t kCopyPiece = 16 << 20;

// Splits at every slash and keeps empty parts, which is what lets StaysInside see them: "a//b"
// gives "a", "", "b", and "a/" gives "a", "". An empty name gives one empty part, so the result is
// never empty and the constructor may take back() of it.
std::vector<std::string> Components(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = name.find('/', from);
        parts.push_back(name.substr(from, slash == std::string::npos ? slash : slash - from));
        if (slash == std::string::npos) {
            return parts;
        }
        from = slash + 1;
    }
}

// Adds a slash only where dir does not end in one: "out" and "out/" both give "out/a.rm".
std::string Join(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

} // namespace

bool StaysInside(const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    // An empty part is refused too: a trailing slash would leave no file name, and a doubled one
    // would ask for a folder named "".
    for (const std::string& part : Components(name)) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

// Opens DIR, goes down through the folders of the name, refuses an existing final name, then
// creates the temporary file. m_dirFd ends as the folder that holds the leaf, and later steps work
// relative to it.
CopyTarget::CopyTarget(const std::string& dir, const std::string& name, const struct stat& original,
                       const std::string& originalPath)
    : m_finalPath(Join(dir, name)), m_dir(dir) {
    // Checked before anything is opened or created, so this throw has nothing to undo.
    if (!StaysInside(name)) {
        throw Error(ErrorKind::InvalidArgument, "the copy's name " + realmedia::QuotedName(name) +
                                                    " would lead out of " +
                                                    realmedia::QuotedName(dir));
    }
    m_dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Makes one level only; a missing parent fails. EEXIST means that someone else made the folder
    // in between, which serves as well. DIR is not noted in m_createdFolders, so Cleanup does not
    // remove it.
    if (m_dirFd < 0 && errno == ENOENT && (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST)) {
        m_dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_dirFd < 0) {
        Failed("cannot open the folder " + realmedia::QuotedName(dir), errno);
    }
    // No destructor runs for an object whose constructor throws, so from here each failure has to
    // pass through the catch below to release the descriptors and the folders made.
    try {
        std::vector<std::string> parts = Components(name);
        m_leaf = parts.back();
        parts.pop_back();
        std::string made;
        // For "a/b/c.rm" the leaf is "c.rm" and the loop sees "a", then "b", while made grows from
        // "a" to "a/b".
        for (const std::string& part : parts) {
            if (!made.empty()) {
                made += '/';
            }
            made += part;
            // Only a folder made by this very call is noted. One that was there before gives
            // EEXIST and is not Cleanup's to remove.
            if (::mkdirat(m_dirFd, part.c_str(), 0777) == 0) {
                m_createdFolders.push_back(made);
            } else if (errno != EEXIST) {
                Failed("cannot create the folder " + realmedia::QuotedName(Join(dir, made)), errno);
            }
            // Never through a link: the copy stays inside DIR.
            const int inner =
                ::openat(m_dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                Failed("cannot open the folder " + realmedia::QuotedName(Join(dir, made)), errno);
            }
            ::close(m_dirFd);
            // The descriptor now stands for the inner folder, no longer for DIR; this is why
            // Cleanup builds its folder paths from m_dir instead.
            m_dirFd = inner;
        }
        struct stat there {};
        // The link itself is looked at, so even a link that leads nowhere counts as an existing
        // file.
        if (::fstatat(m_dirFd, m_leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            struct stat target {};
            // Device and inode together identify a file whatever its name. The first comparison
            // finds the original or a hard link to it, the second a symbolic link that leads to
            // it.
            const bool same =
                (there.st_dev == original.st_dev && there.st_ino == original.st_ino) ||
                (::fstatat(m_dirFd, m_leaf.c_str(), &target, 0) == 0 &&
                 target.st_dev == original.st_dev && target.st_ino == original.st_ino);
            throw Error(ErrorKind::FileError,
                        same ? realmedia::QuotedName(m_finalPath) + " is " +
                                   realmedia::QuotedName(originalPath) +
                                   " itself; a copy is never written over its original"
                             : realmedia::QuotedName(m_finalPath) + " exists; it is left as it is");
        }
        std::random_device seed;
        // O_EXCL makes a taken name fail with EEXIST, and the next round tries another. Any other
        // error ends the loop at once, and so does EEXIST on attempt 100, the 101st try.
        for (int attempt = 0; m_fd < 0; ++attempt) {
            // Short whatever the leaf: a final name as long as the folder allows still fits.
            m_tempLeaf = analysis::TemporaryLeaf(seed());
            m_fd = ::openat(m_dirFd, m_tempLeaf.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd < 0 && (errno != EEXIST || attempt >= 100)) {
                // Saved before further calls can change errno. The name is cleared because no file
                // of ours bears it: Cleanup would otherwise unlink somebody else's.
                const int error = errno;
                m_tempLeaf.clear();
                Failed("cannot create a file in the folder of " +
                           realmedia::QuotedName(m_finalPath),
                       error);
            }
        }
        // Join has put a slash in the path, so rfind finds one: "out/a/c.rm" keeps "out/a/" and
        // gets the temporary leaf.
        const std::size_t slash = m_finalPath.rfind('/');
        m_tempPath = m_finalPath.substr(0, slash + 1) + m_tempLeaf;
    } catch (...) {
        Cleanup();
        throw;
    }
}

CopyTarget::~CopyTarget() {
    Cleanup();
}

// Serves both the destructor and a failed constructor. The file goes first, while m_dirFd is still
// open to name it by, since a folder can be removed only when empty.
void CopyTarget::Cleanup() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
        if (!m_committed && !m_tempLeaf.empty()) {
            ::unlinkat(m_dirFd, m_tempLeaf.c_str(), 0);
        }
        ::close(m_dirFd);
        m_dirFd = -1;
    }
    if (!m_committed) {
        // Innermost first, as "a" cannot go before "a/b". rmdir refuses a folder that holds
        // anything, so one that others have put files in stays.
        for (auto folder = m_createdFolders.rbegin(); folder != m_createdFolders.rend(); ++folder) {
            ::rmdir(Join(m_dir, *folder).c_str());
        }
    }
    m_createdFolders.clear();
    m_tempLeaf.clear();
}

void CopyTarget::Failed(const std::string& what, int error) const {
    throw Error(ErrorKind::FileError, what + ": " + std::strerror(error));
}

void CopyTarget::Write(const void* bytes, std::size_t count) {
    const auto* at = static_cast<const char*>(bytes);
    // The system may take fewer bytes than offered; the loop goes on with the rest.
    while (count > 0) {
        const ssize_t n = ::write(m_fd, at, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            Failed("cannot write " + realmedia::QuotedName(m_finalPath), n < 0 ? errno : ENOSPC);
        }
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

// pread takes its own offset and leaves the source descriptor's position alone. An empty range
// reads nothing.
void CopyTarget::CopyByReading(int source, std::uint64_t from, std::uint64_t to) {
    std::vector<char> buffer(1 << 20);
    while (from < to) {
        StopIfAsked();
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
        const ssize_t n = ::pread(source, buffer.data(), want, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Failed("cannot read the original of " + realmedia::QuotedName(m_finalPath), errno);
        }
        if (n == 0) {
            throw Error(ErrorKind::FileError, "the original of " +
                                                  realmedia::QuotedName(m_finalPath) +
                                                  " became shorter while it was copied");
        }
        Write(buffer.data(), static_cast<std::size_t>(n));
        from += static_cast<std::uint64_t>(n);
    }
}

// Takes one of three ways: from memory when the input has no descriptor, in the kernel, or by
// reading into a buffer.
void CopyTarget::CopyFrom(const realmedia::Input& input, std::uint64_t from, std::uint64_t to) {
    if (input.Descriptor() < 0) {
        if (to > input.Size()) {
            throw Error(ErrorKind::FileError, "the original of " +
                                                  realmedia::QuotedName(m_finalPath) +
                                                  " became shorter while it was copied");
        }
        Write(input.Bytes() + from, static_cast<std::size_t>(to - from));
        return;
    }
    const int source = input.Descriptor();
    // In the kernel where it can be: the copy costs what cp costs.
    while (m_copyRange && from < to) {
        StopIfAsked();
        // The kernel advances this local offset, not the source's position. The null output offset
        // means m_fd's own position, so the piece lands after whatever Write put there.
        auto offset = static_cast<off_t>(from);
        const ssize_t n = ::copy_file_range(
            source, &offset, m_fd, nullptr,
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kCopyPiece)), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The kernel cannot copy between these two files. m_copyRange stays false for later calls
        // too, and from still marks what is done, so reading takes over at the right byte.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EBADF)) {
            m_copyRange = false;
            break;
        }
        if (n < 0) {
            Failed("cannot write " + realmedia::QuotedName(m_finalPath), errno);
        }
        if (n == 0) {
            throw Error(ErrorKind::FileError, "the original of " +
                                                  realmedia::QuotedName(m_finalPath) +
                                                  " became shorter while it was copied");
        }
        from += static_cast<std::uint64_t>(n);
        StartWriteback();
    }
    // After a complete kernel copy from equals to, and this does nothing.
    CopyByReading(source, from, to);
}

namespace {

// The flush of a copy, on a thread of its own with a descriptor of its own, so that the thread
// that waits for it can give up at a stop request: a flush of a large copy takes seconds.
struct Sync {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int error = 0;
};

// The thread shares ownership of the Sync, so the state outlives a waiter that has given up.
std::shared_ptr<Sync> StartSync(int fd) {
    auto sync = std::make_shared<Sync>();
    // A duplicate of its own lets m_fd be closed while fsync is still running.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        // No thread was started; the waiter finds the result at once instead of waiting for ever.
        sync->finished = true;
        sync->error = errno;
        return sync;
    }
    std::thread([sync, own] {
        const int error = ::fsync(own) == 0 ? 0 : errno;
        ::close(own);
        const std::lock_guard<std::mutex> hold(sync->mutex);
        sync->finished = true;
        sync->error = error;
        sync->done.notify_all();
    }).detach();
    return sync;
}

} // namespace

void CopyTarget::Flush(const std::function<void()>& meanwhile) {
    // The disk takes the copy while meanwhile reads it back from memory.
    const std::shared_ptr<Sync> sync = StartSync(m_fd);
    meanwhile(); // a failure gives the copy up without waiting for the flush
    int error = 0;
    {
        std::unique_lock<std::mutex> hold(sync->mutex);
        // False after 50 ms without a result: that is how often a stop request is looked for. The
        // lock is let go meanwhile, so the thread can store its result.
        while (!sync->done.wait_for(hold, std::chrono::milliseconds(50),
                                    [&] { return sync->finished; })) {
            hold.unlock();
            StopIfAsked(); // the destructor removes the copy; the flush ends on its own
            hold.lock();
        }
        error = sync->error;
    }
    if (error != 0) {
        Failed("cannot write " + realmedia::QuotedName(m_finalPath), error);
    }
    const int fd = m_fd;
    // Forgotten before close is checked: Linux releases the descriptor even when close reports an
    // error, and Cleanup must not close that number again.
    m_fd = -1;
    if (::close(fd) != 0) {
        Failed("cannot write " + realmedia::QuotedName(m_finalPath), errno);
    }
}

void CopyTarget::StartWriteback() {
    // The disk starts on what is written so far, so that the flush at the end waits less; a
    // file system that cannot is flushed all the same.
    const auto end = static_cast<off_t>(::lseek(m_fd, 0, SEEK_CUR));
    // Only the part added since the last call is started: after two pieces of 16 MiB, the second
    // call covers 16 to 32 MiB. A failed lseek gives -1 and is passed over.
    if (end > m_writebackFrom) {
        ::sync_file_range(m_fd, m_writebackFrom, end - m_writebackFrom, SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = end;
    }
}

void CopyTarget::StopIfAsked() const {
    if (analysis::StopRequested() != 0) {
        throw Error(ErrorKind::FileError,
                    realmedia::QuotedName(m_finalPath) + " not written: interrupted");
    }
}

// Belongs after Flush, which has put the bytes on the disk before the final name can show them.
void CopyTarget::Commit() {
    StopIfAsked();
    if (::renameat2(m_dirFd, m_tempLeaf.c_str(), m_dirFd, m_leaf.c_str(), RENAME_NOREPLACE) != 0) {
        // Other errors end here, among them EEXIST for a file that has appeared under the final
        // name.
        if (errno != EINVAL && errno != ENOSYS) {
            Failed("cannot rename the copy to " + realmedia::QuotedName(m_finalPath), errno);
        }
        // A file system without the no-replace rename: a hard link never replaces either.
        if (::linkat(m_dirFd, m_tempLeaf.c_str(), m_dirFd, m_leaf.c_str(), 0) != 0) {
            Failed("cannot rename the copy to " + realmedia::QuotedName(m_finalPath), errno);
        }
        ::unlinkat(m_dirFd, m_tempLeaf.c_str(), 0);
    }
    // Set before the folder is flushed: the copy now has its final name, and a failure below is
    // reported but no longer undoes it.
    m_committed = true;
    // Makes the new name itself last on the disk. EINVAL comes from file systems that cannot sync
    // a folder, and is accepted.
    if (::fsync(m_dirFd) != 0 && errno != EINVAL) {
        Failed("cannot write the folder of " + realmedia::QuotedName(m_finalPath), errno);
    }
}

} // namespace repair
