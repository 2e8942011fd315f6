// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Input.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace repair {

// A new file DIR/NAME, written under a temporary name beside it and renamed into place only
// when it is whole. It never replaces a file: an existing DIR/NAME (the original itself, say)
// is the file error, and so is a NAME that would lead out of DIR (absolute, or with "." or
// ".." components). DIR is created when it is missing (its parent must exist), and so are the
// folders of NAME; until Commit (and when a stop is asked for before it), the
// destructor removes the temporary file and the folders it created, so nothing is left in DIR.
class CopyTarget {
public:
    // original: the file the copy is made of, to name it when DIR/NAME is that very file.
    CopyTarget(const std::string& dir, const std::string& name, const struct stat& original,
               const std::string& originalPath);
    ~CopyTarget();
    CopyTarget(const CopyTarget&) = delete;
    CopyTarget& operator=(const CopyTarget&) = delete;

    int Fd() const { return m_fd; }
    // The temporary file's path, to read the copy back before it is renamed.
    const std::string& TemporaryPath() const { return m_tempPath; }
    const std::string& FinalPath() const { return m_finalPath; }

    // Appends bytes; a short or failed write is the file error.
    void Write(const void* bytes, std::size_t count);
    // Copies [from, to) of the source to the end of the copy.
    void CopyFrom(const realmedia::Input& source, std::uint64_t from, std::uint64_t to);
    // Flushes to the disk and closes the copy, with every error checked; meanwhile runs on this
    // thread while the disk takes the copy (reading it back, say).
    void Flush(const std::function<void()>& meanwhile = [] {});
    // Renames the flushed copy to its final name, never over a file that has appeared there.
    void Commit();

private:
    void Cleanup();
    void StartWriteback();
    // A stop asked for (SIGINT, SIGTERM) gives up the copy: the file error.
    void StopIfAsked() const;
    [[noreturn]] void Failed(const std::string& what, int error) const;
    void CopyByReading(int source, std::uint64_t from, std::uint64_t to);

    std::string m_finalPath;
    std::string m_tempPath;
    std::string m_leaf;
    std::string m_tempLeaf;
    int m_dirFd = -1;
    int m_fd = -1;
    bool m_committed = false;
    std::vector<std::string> m_createdFolders; // paths under DIR, outermost first
    std::string m_dir;
    bool m_copyRange = true;
    off_t m_writebackFrom = 0;
};

// Whether NAME stays inside the folder it is relative to: not empty, not absolute, and no
// component "", "." or "..".
bool StaysInside(const std::string& name);

} // namespace repair
