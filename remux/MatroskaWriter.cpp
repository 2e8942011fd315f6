// SPDX-License-Identifier: GPL-3.0-or-later
#include "remux/MatroskaWriter.h"

#include <ebml/EbmlCrc32.h>
#include <ebml/EbmlHead.h>
#include <ebml/EbmlSubHead.h>
#include <ebml/EbmlVoid.h>
#include <matroska/KaxBlock.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxClusterData.h>
#include <matroska/KaxCues.h>
#include <matroska/KaxCuesData.h>
#include <matroska/KaxInfo.h>
#include <matroska/KaxInfoData.h>
#include <matroska/KaxSeekHead.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>
#include <matroska/KaxTag.h>
#include <matroska/KaxTags.h>
#include <matroska/KaxTrackAudio.h>
#include <matroska/KaxTrackEntryData.h>
#include <matroska/KaxTrackVideo.h>
#include <matroska/KaxTracks.h>

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace remux {

namespace {

using namespace libebml;
using namespace libmatroska;

// Timestamps count milliseconds, as RealMedia's do.
constexpr std::uint64_t kTimestampScale = 1000000; // ns
// The seek head names four elements at most (info, tracks, cues, tags), some 80 bytes. What it
// leaves of the room stays a void whose size takes two bytes whatever the seek head holds:
// libebml's replacement miscounts a void whose size would take one byte less than before.
constexpr std::uint64_t kSeekHeadRoom = 300;
// A block's time relative to its cluster is a signed 16-bit number of ms; clusters keep well
// inside it.
constexpr std::int64_t kMostRelativeMs = 30000;
// The CRC-32 element at the start of a cluster's data: its ID, its size, four bytes.
constexpr std::uint64_t kCrcElementBytes = 6;

// A stable unique number per track: Matroska asks for one, and a file's copy should get the same.
std::uint64_t TrackUid(std::size_t index) {
    return 0x4B6F7276616E0000ULL + index + 1;
}

void SetText(EbmlUnicodeString& element, const std::string& utf8) {
    element.SetValueUTF8(utf8);
}

// The CRC-32 of Matroska's CRC-32 element (that of zlib and Ethernet).
std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

} // namespace

// Elements rendered into memory that is kept from one cluster to the next: a cluster's data is
// gathered there so that its CRC-32 can be written before it.
class MatroskaWriter::Memory final : public IOCallback {
public:
    std::vector<std::uint8_t> bytes;

    std::uint32_t read(void* /*buffer*/, size_t /*size*/) override { return 0; }
    void setFilePointer(std::int64_t offset, seek_mode mode) override {
        const std::int64_t base = mode == seek_current ? static_cast<std::int64_t>(m_position)
                                  : mode == seek_end   ? static_cast<std::int64_t>(bytes.size())
                                                       : 0;
        m_position = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base + offset));
    }
    size_t write(const void* buffer, size_t size) override {
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        if (m_position == bytes.size()) {
            bytes.insert(bytes.end(), from, from + size);
        } else {
            if (bytes.size() < m_position + size) {
                bytes.resize(m_position + size);
            }
            std::memcpy(bytes.data() + m_position, from, size);
        }
        m_position += size;
        return size;
    }
    std::uint64_t getFilePointer() override { return m_position; }
    void close() override {}

    void Clear() {
        bytes.clear();
        m_position = 0;
    }

private:
    std::uint64_t m_position = 0;
};

struct MatroskaWriter::Elements {
    KaxSegment segment;
    EbmlVoid seekRoom;
    KaxInfo info;
    KaxTracks tracks;
    std::vector<KaxTrackEntry*> entries;
    KaxDuration* duration = nullptr;
    std::uint64_t cuesAt = 0; // 0: no cues written
    std::unique_ptr<KaxTags> tags;
    std::unique_ptr<KaxCues> cues;
};

MatroskaWriter::MatroskaWriter(IOCallback& out, const std::vector<TrackFields>& tracks,
                               const std::string& title, const std::string& application)
    : m_out(out), m_elements(std::make_unique<Elements>()), m_memory(std::make_unique<Memory>()) {
    Elements& e = *m_elements;

    EbmlHead head;
    GetChild<EDocType>(head).SetValue("matroska");
    GetChild<EDocTypeVersion>(head).SetValue(4);
    GetChild<EDocTypeReadVersion>(head).SetValue(2);
    head.Render(out, true);

    // The segment's size is known at the end: eight bytes are kept for it.
    e.segment.SetSizeInfinite(true);
    e.segment.WriteHead(out, 8);

    e.seekRoom.SetSize(kSeekHeadRoom);
    e.seekRoom.Render(out);

    GetChild<KaxTimecodeScale>(e.info).SetValue(kTimestampScale);
    e.duration = &GetChild<KaxDuration>(e.info);
    e.duration->SetPrecision(EbmlFloat::FLOAT_64);
    e.duration->SetValue(0.0);
    SetText(GetChild<KaxMuxingApp>(e.info), application);
    SetText(GetChild<KaxWritingApp>(e.info), application);
    if (!title.empty()) {
        SetText(GetChild<KaxTitle>(e.info), title);
    }
    e.info.Render(out);

    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TrackFields& fields = tracks[i];
        auto& entry = AddNewChild<KaxTrackEntry>(e.tracks);
        entry.SetGlobalTimecodeScale(kTimestampScale);
        GetChild<KaxTrackNumber>(entry).SetValue(i + 1);
        GetChild<KaxTrackUID>(entry).SetValue(TrackUid(i));
        GetChild<KaxTrackType>(entry).SetValue(fields.kind == TrackKind::Video ? 1 : 2);
        GetChild<KaxCodecID>(entry).SetValue(fields.codecId);
        if (!fields.codecPrivate.empty()) {
            GetChild<KaxCodecPrivate>(entry).CopyBuffer(
                reinterpret_cast<const binary*>(fields.codecPrivate.data()),
                static_cast<std::uint32_t>(fields.codecPrivate.size()));
        }
        if (!fields.name.empty()) {
            SetText(GetChild<KaxTrackName>(entry), fields.name);
        }
        GetChild<KaxTrackFlagDefault>(entry).SetValue(fields.isDefault ? 1 : 0);
        GetChild<KaxTrackFlagLacing>(entry).SetValue(0);
        GetChild<KaxTrackLanguage>(entry).SetValue("und");
        if (fields.kind == TrackKind::Video) {
            auto& video = GetChild<KaxTrackVideo>(entry);
            GetChild<KaxVideoPixelWidth>(video).SetValue(fields.width);
            GetChild<KaxVideoPixelHeight>(video).SetValue(fields.height);
            m_hasVideo = true;
        } else {
            auto& audio = GetChild<KaxTrackAudio>(entry);
            GetChild<KaxAudioSamplingFreq>(audio).SetValue(fields.sampleRate);
            GetChild<KaxAudioChannels>(audio).SetValue(fields.channels);
            if (fields.bitDepth != 0) {
                GetChild<KaxAudioBitDepth>(audio).SetValue(fields.bitDepth);
            }
        }
        e.entries.push_back(&entry);
        m_kinds.push_back(fields.kind);
    }
    e.tracks.Render(out);
    m_lastCueMs.assign(tracks.size(), std::numeric_limits<std::int64_t>::min());
    m_arena.reserve(std::size_t{1} << 20);
}

MatroskaWriter::~MatroskaWriter() = default;

bool MatroskaWriter::WantsCue(std::uint32_t track, std::int64_t timeMs, bool keyframe) {
    const bool wanted = m_hasVideo ? m_kinds[track] == TrackKind::Video && keyframe
                                   : m_kinds[track] == TrackKind::Audio;
    if (!wanted || m_cues.size() >= kMostCues) {
        return false;
    }
    std::int64_t& last = m_lastCueMs[track];
    if (m_cues.size() >= kThinCues && last != std::numeric_limits<std::int64_t>::min() &&
        timeMs - last < 1000 && timeMs >= last) {
        return false;
    }
    last = timeMs;
    return true;
}

void MatroskaWriter::Block(std::size_t track, std::int64_t timeMs,
                           std::span<const std::uint8_t> bytes, bool keyframe) {
    timeMs = std::max<std::int64_t>(timeMs, 0);
    const bool videoKey = keyframe && m_kinds[track] == TrackKind::Video;
    if (!m_pending.empty()) {
        const std::int64_t low = std::min(m_minMs, timeMs);
        const std::int64_t high = std::max(m_maxMs, timeMs);
        if (videoKey || high - low > kMostRelativeMs || high - m_minMs >= kClusterSpanMs ||
            m_arena.size() + bytes.size() > kClusterBytes) {
            FlushCluster();
        }
    }
    if (m_pending.empty()) {
        m_minMs = m_maxMs = timeMs;
    }
    m_minMs = std::min(m_minMs, timeMs);
    m_maxMs = std::max(m_maxMs, timeMs);
    Pending block;
    block.track = static_cast<std::uint32_t>(track);
    block.timeMs = timeMs;
    block.at = m_arena.size();
    block.size = static_cast<std::uint32_t>(bytes.size());
    block.keyframe = keyframe || m_kinds[track] == TrackKind::Audio;
    block.cue = WantsCue(block.track, timeMs, keyframe);
    m_arena.insert(m_arena.end(), bytes.begin(), bytes.end());
    m_pending.push_back(block);
    m_endMs = std::max(m_endMs, timeMs);
    ++m_blocks;
}

void MatroskaWriter::FlushCluster() {
    if (m_pending.empty()) {
        return;
    }
    Elements& e = *m_elements;
    KaxCluster cluster;
    cluster.SetParent(e.segment);
    cluster.InitTimecode(static_cast<std::uint64_t>(m_minMs), kTimestampScale);
    GetChild<KaxClusterTimecode>(cluster).SetValue(static_cast<std::uint64_t>(m_minMs));
    std::vector<KaxSimpleBlock*> blocks;
    blocks.reserve(m_pending.size());
    for (const Pending& pending : m_pending) {
        auto& block = AddNewChild<KaxSimpleBlock>(cluster);
        block.SetParent(cluster);
        // The block only points at the bytes: the arena keeps them until the cluster is written.
        auto* buffer = new DataBuffer(m_arena.data() + pending.at, pending.size);
        block.AddFrame(*e.entries[pending.track],
                       static_cast<std::uint64_t>(pending.timeMs) * kTimestampScale, *buffer,
                       LACING_NONE);
        block.SetKeyframe(pending.keyframe);
        blocks.push_back(&block);
    }
    // The cluster's elements into memory, its CRC-32 over them, then the cluster's head, the
    // CRC-32 element and the elements to the output: what libebml writes for a cluster with a
    // checksum, without its byte-at-a-time CRC and a new buffer for every cluster.
    m_memory->Clear();
    cluster.RenderData(*m_memory, false);
    EbmlCrc32 crc;
    crc.ForceCrc32(Crc32(m_memory->bytes));
    cluster.ForceChecksum(crc.GetCrc32()); // the head's size counts the CRC-32 element
    cluster.WriteHead(m_out, 0);
    crc.Render(m_out);
    m_out.writeFully(m_memory->bytes.data(), m_memory->bytes.size());
    const std::uint64_t clusterAt = e.segment.GetRelativePosition(cluster);
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].cue) {
            // The blocks are laid out after the CRC-32 element in the cluster's data.
            m_cues.push_back({clusterAt, blocks[i]->GetElementPosition() + kCrcElementBytes,
                              m_pending[i].timeMs, m_pending[i].track});
        }
    }
    m_pending.clear();
    m_arena.clear();
}

void MatroskaWriter::WriteCues() {
    if (m_cues.empty()) {
        return;
    }
    Elements& e = *m_elements;
    // Cue points in time order; the cues are written one point at a time, under a head whose
    // size is set once they are all out, so that their elements never pile up in memory.
    std::stable_sort(m_cues.begin(), m_cues.end(),
                     [](const Cue& a, const Cue& b) { return a.timeMs < b.timeMs; });
    e.cues = std::make_unique<KaxCues>();
    e.cues->SetSizeInfinite(true);
    e.cues->WriteHead(m_out, 8);
    const std::uint64_t dataStart = m_out.getFilePointer();
    for (const Cue& cue : m_cues) {
        KaxCuePoint point;
        GetChild<KaxCueTime>(point).SetValue(static_cast<std::uint64_t>(cue.timeMs));
        auto& positions = GetChild<KaxCueTrackPositions>(point);
        GetChild<KaxCueTrack>(positions).SetValue(cue.track + 1);
        GetChild<KaxCueClusterPosition>(positions).SetValue(cue.clusterAt);
        GetChild<KaxCueRelativePosition>(positions).SetValue(cue.relative);
        point.Render(m_out);
    }
    const std::uint64_t end = m_out.getFilePointer();
    e.cues->ForceSize(end - dataStart);
    e.cues->OverwriteHead(m_out);
    e.cuesAt = e.cues->GetElementPosition();
    m_cues.clear();
    m_cues.shrink_to_fit();
}

void MatroskaWriter::Finish(std::int64_t durationMs, const std::vector<Tag>& tags) {
    Elements& e = *m_elements;
    FlushCluster();
    WriteCues();
    if (!tags.empty()) {
        e.tags = std::make_unique<KaxTags>();
        auto& tag = AddNewChild<KaxTag>(*e.tags);
        auto& targets = GetChild<KaxTagTargets>(tag);
        GetChild<KaxTagTargetTypeValue>(targets).SetValue(50);
        const auto add = [](EbmlMaster& parent, const Tag& one, const auto& self) -> void {
            auto& simple = AddNewChild<KaxTagSimple>(parent);
            SetText(GetChild<KaxTagName>(simple), one.name);
            GetChild<KaxTagLangue>(simple).SetValue("und");
            SetText(GetChild<KaxTagString>(simple), one.value);
            for (const Tag& inner : one.nested) {
                self(simple, inner, self);
            }
        };
        for (const Tag& one : tags) {
            add(tag, one, add);
        }
        e.tags->Render(m_out);
    }
    const std::uint64_t end = m_out.getFilePointer();

    KaxSeekHead seekHead;
    seekHead.IndexThis(e.info, e.segment);
    seekHead.IndexThis(e.tracks, e.segment);
    if (e.cues) {
        seekHead.IndexThis(*e.cues, e.segment);
    }
    if (e.tags) {
        seekHead.IndexThis(*e.tags, e.segment);
    }
    e.seekRoom.ReplaceWith(seekHead, m_out, true);

    e.duration->SetValue(static_cast<double>(std::max(durationMs, m_endMs)));
    const std::uint64_t infoAt = e.info.GetElementPosition();
    m_out.setFilePointer(static_cast<std::int64_t>(infoAt));
    e.info.Render(m_out, false, true);

    e.segment.ForceSize(end - e.segment.GetDataStart());
    e.segment.OverwriteHead(m_out);
    m_out.setFilePointer(static_cast<std::int64_t>(end));
}

} // namespace remux
