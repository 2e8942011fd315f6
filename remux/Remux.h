// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "realmedia/Input.h"
#include "remux/Tracks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libebml {
class IOCallback;
}

// A RealMedia file carried into Matroska without loss: every whole frame of every audio and
// video stream, on the packet walk that resyncs past damage as the check and the repair do. A
// frame that is not whole is left out and listed; a gap stays a gap in the timestamps. The
// original is only ever read.
namespace remux {

// A frame (or a block of interleaved audio) that is not whole and is left out.
struct Dropped {
    std::int16_t stream = 0;
    std::optional<std::size_t> substream; // of a multi-rate stream, from 0
    std::int64_t timeMs = 0;              // as the file stores it
    std::uint64_t offset = 0;             // of the packet it begins in
};

inline constexpr std::size_t kListedDrops = 1000;

struct RemuxFigures {
    std::size_t tracks = 0;
    std::int64_t frames = 0;      // the blocks written, over all tracks
    std::int64_t dropped = 0;     // frames left out
    std::vector<Dropped> listed;  // the first kListedDrops of them
    std::uint64_t bytes = 0;      // of the copy
    std::vector<LeftOut> leftOut; // streams that are not tracks: the first kListedLeftOut
    std::size_t leftOutTotal = 0;
};

struct RemuxSettings {
    // Only the highest rate of each multi-rate stream.
    bool bestSubstream = false;
    // The file's texts (in the code page of the machine that wrote them) as UTF-8; none: each
    // byte as Latin-1.
    std::function<std::string(std::string_view)> textToUtf8;
    // Ends the work as soon as it holds anything but 0: the file error.
    const std::atomic<int>* stop = nullptr;
};

// Writes the Matroska copy of input to out. A file whose header cannot be read, or that has no
// stream a track can carry, is the file error (realmedia::Error), and so is an error of out.
RemuxFigures RemuxTo(const realmedia::Input& input, libebml::IOCallback& out,
                     const RemuxSettings& settings);

struct RemuxReport {
    std::string written; // DIR/NAME
    RemuxFigures figures;
    double seconds = 0; // the time the copy took
};

// RemuxTo into the new file dir/name, through a temporary name renamed when the copy is whole
// (repair::CopyTarget: nothing is left in dir on an error).
RemuxReport RemuxFile(const realmedia::Input& input, const std::string& dir,
                      const std::string& name, const RemuxSettings& settings);

// "clip.rm" gives "clip.mkv", "a/b.rmvb" "a/b.mkv", "noext" "noext.mkv".
std::string MatroskaName(const std::string& name);

} // namespace remux
