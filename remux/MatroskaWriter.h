// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace libebml {
class IOCallback;
}

// A Matroska file written as it goes, through libebml and libmatroska: the EBML header, one
// segment with its info and tracks, clusters written as they fill (each with a CRC-32 element),
// then the cues, the tags, the seek head (in the room kept for it at the start) and the duration.
// Its memory holds one cluster and a small record per cue point, never the file.
namespace remux {

enum class TrackKind { Video, Audio };

struct TrackFields {
    TrackKind kind = TrackKind::Video;
    std::string codecId;      // "V_REAL/RV40", "A_REAL/COOK", "A_AC3", "A_AAC", ...
    std::string codecPrivate; // its bytes; empty for none
    std::string name;         // UTF-8; empty for none
    bool isDefault = true;
    std::uint32_t width = 0; // video
    std::uint32_t height = 0;
    double sampleRate = 0; // audio, Hz
    std::uint32_t channels = 0;
    std::uint32_t bitDepth = 0; // 0: not said
};

// A tag of the whole file: its name as Matroska's tags name it (TITLE, ARTIST, ...), UTF-8, and
// the tags that say more about it (an event's START and END, say).
struct Tag {
    std::string name;
    std::string value;
    std::vector<Tag> nested;
};

// Where cue points go: every keyframe of each video track, or, in a file without video, every
// audio block.
class MatroskaWriter {
public:
    // Writes the EBML header, the segment's head, the room for the seek head, the segment info
    // (title, application; the duration is set by Finish) and the tracks. The output must allow
    // going back (setFilePointer) to what it has written. Its errors pass through.
    MatroskaWriter(libebml::IOCallback& out, const std::vector<TrackFields>& tracks,
                   const std::string& title, const std::string& application);
    ~MatroskaWriter();
    MatroskaWriter(const MatroskaWriter&) = delete;
    MatroskaWriter& operator=(const MatroskaWriter&) = delete;

    // One frame of a track (its index in the tracks given), in decode order; timeMs is when it
    // is shown. A block of a video track that is a keyframe starts a cluster.
    void Block(std::size_t track, std::int64_t timeMs, std::span<const std::uint8_t> bytes,
               bool keyframe);

    // Ends the file: the last cluster, the cues, the tags, the seek head, the duration (ms) and
    // the segment's size. Call once, last.
    void Finish(std::int64_t durationMs, const std::vector<Tag>& tags);

    std::int64_t Blocks() const { return m_blocks; }

    // A cluster covers at most this span of time and holds at most this many bytes of frames.
    static constexpr std::int64_t kClusterSpanMs = 5000;
    static constexpr std::size_t kClusterBytes = std::size_t{8} << 20;
    // Cue points held; past kThinCues, one per track and second at most.
    static constexpr std::size_t kThinCues = std::size_t{1} << 18;
    static constexpr std::size_t kMostCues = std::size_t{1} << 20;

private:
    struct Pending {
        std::uint32_t track = 0;
        std::int64_t timeMs = 0;
        std::size_t at = 0; // in m_arena
        std::uint32_t size = 0;
        bool keyframe = false;
        bool cue = false;
    };
    struct Cue {
        std::uint64_t clusterAt = 0; // from the segment's data
        std::uint64_t relative = 0;  // the block's position in its cluster's data
        std::int64_t timeMs = 0;
        std::uint32_t track = 0;
    };
    struct Elements;
    class Memory;

    void FlushCluster();
    void WriteCues();
    bool WantsCue(std::uint32_t track, std::int64_t timeMs, bool keyframe);

    libebml::IOCallback& m_out;
    std::unique_ptr<Elements> m_elements;
    std::unique_ptr<Memory> m_memory; // the cluster's elements before they are written
    std::vector<TrackKind> m_kinds;
    bool m_hasVideo = false;
    std::vector<std::uint8_t> m_arena; // the frames of the cluster being filled
    std::vector<Pending> m_pending;
    std::int64_t m_minMs = 0;
    std::int64_t m_maxMs = 0;
    std::vector<Cue> m_cues;
    std::vector<std::int64_t> m_lastCueMs; // per track, for thinning
    std::int64_t m_blocks = 0;
    std::int64_t m_endMs = 0; // the latest time a block is shown
};

} // namespace remux
