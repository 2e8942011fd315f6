// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/AnalysisFile.h"

#include "analysis/StopRequest.h"
#include "analysis/TemporaryFiles.h"
#include "realmedia/Error.h"
#include "realmedia/NameText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace analysis {

using realmedia::Error;
using realmedia::ErrorKind;

std::string AnalysisFileName(std::string_view path) {
    if (path.empty()) {
        throw Error(ErrorKind::InvalidArgument, "no file name to save the analysis under");
    }
    const std::size_t slash = path.find_last_of('/');
    const std::size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && dot >= componentStart) {
        return std::string(path.substr(0, dot + 1)) + "Analyse.txt";
    }
    return std::string(path) + ".Analyse.txt";
}

std::string AnalysisFileContent(const AnalysisSnapshot& s) {
    // The list is most of a long recording's file: room for it first, so that it is copied once.
    std::size_t listBytes = 0;
    for (const std::string& line : s.listLines) {
        listBytes += line.size() + 2;
    }
    std::string out;
    out.reserve(s.report.size() + s.rangeText.size() + listBytes + 256);
    const auto record = [&out](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    record(s.report + "\r\n");
    record("Min Bitrate :  " + s.minBitrate + " Bits/s");
    record("Max Bitrate :  " + s.maxBitrate + " Bits/s");
    record("Avg Bitrate :  " + s.avgBitrate + " Bits/s\r\n");
    record("PERCENT INFORMATIONS :\r\n\r\n");
    record("Range Number :  " + s.ranges + "\r\n");
    record(s.rangeText + "\r\n");
    record("ANALYSE Bits/s :\r\n\r\n");
    record("Window Size :  " + s.windowSize + " sec\r\n");
    for (const std::string& line : s.listLines) {
        record(line);
    }
    return out;
}

namespace {

[[noreturn]] void WriteFailed(const std::string& fileName, int error) {
    throw Error(ErrorKind::FileError,
                "cannot write " + realmedia::QuotedName(fileName) + ": " + std::strerror(error));
}

} // namespace

void WriteFileReplacing(const std::string& fileName, std::string_view content) {
    if (StopRequested() != 0) {
        throw Error(ErrorKind::FileError,
                    realmedia::QuotedName(fileName) + " not written: interrupted");
    }
    // The temporary name is unique and created exclusively beside the target, so the rename
    // that replaces the old file stays within one directory and one file system. It is short
    // of its own, so that a target name as long as the file system allows can be written too.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    std::random_device seed;
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tempName = folder + TemporaryLeaf(seed());
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            WriteFailed(fileName, errno);
        }
    }
    if (fd < 0) {
        WriteFailed(fileName, EEXIST);
    }
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(tempName.c_str());
            WriteFailed(fileName, error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The descriptor is closed whether fsync worked or not.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        ::unlink(tempName.c_str());
        WriteFailed(fileName, synced != 0 ? synced : closed);
    }
    if (StopRequested() != 0) {
        // Interrupted: the old file, or none, stays, and so does no temporary file.
        ::unlink(tempName.c_str());
        throw Error(ErrorKind::FileError,
                    realmedia::QuotedName(fileName) + " not written: interrupted");
    }
    if (std::rename(tempName.c_str(), fileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempName.c_str());
        WriteFailed(fileName, error);
    }
}

std::string SaveAnalysis(const AnalysisSnapshot& snapshot) {
    std::string fileName = AnalysisFileName(snapshot.path);
    WriteFileReplacing(fileName, AnalysisFileContent(snapshot));
    return fileName;
}

} // namespace analysis
