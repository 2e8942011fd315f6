// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "realmedia/Records.h"

namespace bench {

// A RealMedia file shaped like a long RealVideo broadcast recording: 25 frames per second of 1 to
// 4 packets of 100 to 4,000 bytes (keyframes every two seconds, larger), a RealAudio stream
// interleaved, a few timestamp gaps where the recording paused, and an index of the video
// keyframes. Its video packets carry the subpacket layouts a RealVideo producer writes (a whole
// frame, or the parts of one) and each frame's first byte gives its picture type, so that the
// frames are assembled as a player would; the rest of the payloads is noise. Created once in the
// temporary directory and reused, by this process and the next, while a file of the same name and
// size is there. Its header is complete, so ReadHeader gives the parameters for the scan.
std::filesystem::path LargeFile(); // about 1,000,000 packets

// The same shape with about this many packets (the memory comparison uses a smaller one).
std::filesystem::path FileOfPackets(std::int32_t packets);

// The bytes of 40 seconds of the benchmark's broadcast (FileOfPackets(1500)), read once: small
// enough for a core's own cache, for the benchmarks that read from memory.
const std::vector<std::uint8_t>& FortySeconds();

// The scan parameters of a benchmark file, from its own header.
realmedia::ScanParams ParamsOf(const std::filesystem::path& path);

} // namespace bench
