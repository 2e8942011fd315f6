// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/ClockText.h"
#include "realmedia/FileReader.h"
#include "realmedia/PacketHead.h"
#include "realmedia/PacketWalk.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <span>

namespace integrity {

std::string_view SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Info:
        return "info";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        return "error";
    }
    return "info";
}

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Warnings:
        return "warnings";
    case Verdict::Damaged:
        return "damaged";
    }
    return "ok";
}

namespace {

using realmedia::ChunkName;
using realmedia::kDataId;
using realmedia::kIndxId;
using realmedia::kMdprId;
using realmedia::kPropId;
using realmedia::kRmfId;

constexpr std::uint64_t kChunkHead = realmedia::kChunkHeadBytes;
constexpr std::uint64_t kDataHead = realmedia::kDataHeadBytes;
constexpr std::uint64_t kIndexHead = realmedia::kIndexHeadBytes;
constexpr std::uint64_t kIndexEntry = realmedia::kIndexEntryBytes;

// Bounds that keep memory independent of the file: streams and index chunks held, findings of
// one repeated kind listed before the rest are only counted.
constexpr std::size_t kMaxStreams = 256;
constexpr std::size_t kMaxIndexChunks = 256;
constexpr int kListedDamage = 20;
constexpr std::size_t kEntriesBuffered = 64;

// Tolerances (docs/check.md).
constexpr std::int64_t kBitrateWindowMs = 10000;
constexpr double kBitrateTolerance = 1.25;
constexpr std::int64_t kDurationToleranceMs = 2000;
constexpr std::int64_t kDurationTolerancePart = 20; // 1/20 = 5 % of the announced duration
constexpr std::int64_t kResyncTimestampSlackMs = 60000;
constexpr std::uint64_t kMuxerSizeSlack = 18; // how far ffmpeg's DATA size reaches past

constexpr std::uint16_t kNoStream = 0xFFFF;

std::string Num(std::uint64_t n) {
    return std::to_string(n);
}

std::string Clock(std::int64_t ms) {
    return realmedia::FormatClock(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        ms, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

std::string Plural(std::uint64_t n, const std::string& one, const std::string& many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

struct StreamInfo {
    std::int16_t number = 0;
    std::int64_t maxBitRate = 0;
    std::int64_t maxPacketSize = 0;
    bool seen = false;
    bool keyframes = false;
    std::int32_t lastTimestamp = 0;
    std::int64_t backwards = 0;
    std::uint64_t firstBackwards = 0;
    std::int32_t backwardsFrom = 0;
    std::int32_t backwardsTo = 0;
    std::int64_t oversize = 0;
    std::uint64_t firstOversize = 0;
    std::int64_t largest = 0;
    std::int64_t window = -1; // the bitrate window, timestamp / window length
    std::int64_t windowBytes = 0;
    std::int32_t windowLastMs = 0;
    std::int64_t closedWindows = 0;
    std::int64_t burstWindows = 0;
    std::int64_t firstBurstMs = 0;
    std::int64_t peakBitRate = 0;
    int indexChunk = -1;
};

// One INDX chunk, its entries read a few at a time as the packet walk reaches their offsets.
struct IndexChunk {
    std::uint64_t at = 0;
    std::int16_t stream = 0;
    std::uint64_t entriesAt = 0;
    std::uint64_t count = 0;
    std::uint64_t read = 0; // entries taken from the file so far
    std::array<std::uint8_t, kEntriesBuffered * kIndexEntry> buffer{};
    std::size_t buffered = 0;
    std::size_t used = 0;
    bool pending = false;
    realmedia::IndexEntry next;
    std::uint64_t nextNumber = 0; // 0-based place of next in the chunk
    std::uint32_t lastOffset = 0;
};

// What one kind of index fault has had: how often, and where first.
struct IndexTally {
    std::int64_t count = 0;
    std::uint64_t firstChunk = 0;
    std::uint64_t firstEntry = 0;
    std::string firstText;
};

class Checker {
public:
    explicit Checker(const std::string& path)
        : m_file(path, realmedia::kPacketScanBuffer), m_side(path, 16), m_size(m_file.Size()),
          m_streamIndex(65536, kNoStream) {}

    CheckReport Run() {
        if (Signature()) {
            WalkHeaderChunks();
            if (FindData()) {
                ReadIndexChain();
                WalkPackets();
                Conclude();
            }
        }
        Finish();
        return std::move(m_report);
    }

private:
    // --- findings -------------------------------------------------------------------------------

    void Add(std::string code, Severity severity, std::optional<std::uint64_t> offset,
             std::string message) {
        if (offset && *offset > m_size) {
            offset.reset(); // a field's value that points past the end: the message names it
        }
        m_report.findings.push_back({std::move(code), severity, offset, std::move(message)});
    }

    void Finish() {
        bool error = false;
        bool warning = false;
        for (const Finding& f : m_report.findings) {
            error = error || f.severity == Severity::Error;
            warning = warning || f.severity == Severity::Warning;
        }
        m_report.verdict = error ? Verdict::Damaged : warning ? Verdict::Warnings : Verdict::Ok;
        m_report.packetsFound = m_found;
        m_report.playableMs = m_playableMs;
    }

    // --- reading --------------------------------------------------------------------------------

    std::uint32_t IdAt(std::uint64_t offset) { return realmedia::IdentifierAt(m_side, offset); }

    bool AllZero(std::uint64_t from, std::uint64_t to) {
        std::array<std::uint8_t, 256> b{};
        while (from < to) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(b.size(), to - from));
            if (m_side.ReadAt(from, b.data(), n) != n) {
                return false;
            }
            if (std::any_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n),
                            [](std::uint8_t v) { return v != 0; })) {
                return false;
            }
            from += n;
        }
        return true;
    }

    // --- file header and header chunks ----------------------------------------------------------

    bool Signature() {
        if (IdAt(0) == kRmfId) {
            return true;
        }
        std::uint8_t b[5] = {};
        const std::size_t got = m_file.ReadAt(0, b, 5);
        if (got >= 5 && b[0] == '.' && b[1] == 'r' && b[2] == 'a' && b[3] == 0xFD) {
            Add("not-realmedia", Severity::Error, 0,
                "a raw RealAudio file (\".ra\" and byte 0xFD), not a RealMedia file: it has no "
                "chunks to check");
        } else if (m_size == 0) {
            Add("not-realmedia", Severity::Error, 0, "the file is empty");
        } else {
            Add("not-realmedia", Severity::Error, 0,
                "the file does not begin with \".RMF\": it is not a RealMedia file");
        }
        return false;
    }

    void ReadStream(std::uint64_t at) {
        realmedia::ByteCursor in(m_file, at);
        const realmedia::MdprHead mdpr = realmedia::ReadMdprHead(in);
        StreamInfo s;
        s.number = static_cast<std::int16_t>(mdpr.stream);
        s.maxBitRate = static_cast<std::int32_t>(mdpr.maxBitRate);
        s.maxPacketSize = static_cast<std::int32_t>(mdpr.maxPacketSize);
        const auto key = mdpr.stream;
        if (m_streamIndex[key] != kNoStream) {
            Add("chunk-size", Severity::Warning, at,
                "a second MDPR chunk for stream " + Num(key) + "; the first one counts");
            return;
        }
        if (m_streams.size() >= kMaxStreams) {
            return;
        }
        m_streamIndex[key] = static_cast<std::uint16_t>(m_streams.size());
        m_streams.push_back(s);
    }

    // The properties chunk's data offset, when a DATA chunk is there.
    std::optional<std::uint64_t> KnownData() {
        if (!m_prop) {
            return std::nullopt;
        }
        const auto offset = static_cast<std::uint32_t>(m_prop->dataOffset);
        return offset != 0 && IdAt(offset) == kDataId ? std::optional<std::uint64_t>(offset)
                                                      : std::nullopt;
    }

    void WalkHeaderChunks() {
        realmedia::ChunkWalk walk(m_file);
        std::optional<std::uint64_t> knownData;
        while (true) {
            const std::uint64_t at = walk.At();
            if (knownData && at >= *knownData) {
                // A chunk size that skipped the DATA chunk; it is there all the same.
                if (at > *knownData) {
                    Add("chunk-size", Severity::Warning, *knownData,
                        "the header chunks' sizes run past the DATA chunk at offset " +
                            Num(*knownData) + ", to offset " + Num(at));
                }
                return;
            }
            const std::optional<realmedia::ChunkHead> chunk = walk.Next();
            if (!chunk) {
                if (walk.Ended() == realmedia::ChunkWalk::End::CutHead) {
                    Add("header-truncated", Severity::Error, at,
                        "the file ends inside the head of a chunk at offset " + Num(at) + ": " +
                            Num(m_size - at) + " of its 10 bytes are present");
                    m_headerCut = true;
                }
                return;
            }
            const std::uint32_t id = chunk->id;
            const std::uint64_t size = chunk->size;
            if (id == kDataId) {
                m_dataFoundAt = at;
                return;
            }
            if (size < kChunkHead) {
                Add("chunk-size", Severity::Warning, at,
                    "the " + ChunkName(id) + " chunk at offset " + Num(at) + " has size " +
                        Num(size) + ", less than a chunk head; the chunk walk stops there");
                return;
            }
            const bool intoData = knownData && size > *knownData - at;
            if (intoData) {
                Add("chunk-size", Severity::Warning, at,
                    "the " + ChunkName(id) + " chunk at offset " + Num(at) + " has size " +
                        Num(size) + ", which runs into the DATA chunk at offset " +
                        Num(*knownData));
            } else if (walk.Cut(*chunk)) {
                Add("header-truncated", Severity::Error, at,
                    "the file ends inside the " + ChunkName(id) + " chunk at offset " + Num(at) +
                        ": " + Num(m_size - at) + " of its " + Plural(size, "byte", "bytes") +
                        " are present");
                m_headerCut = true;
                // The fields that are there still count.
            }
            if (id == kPropId && !m_prop) {
                realmedia::ByteCursor in(m_file, at);
                m_prop = realmedia::ReadProp(in);
                knownData = KnownData();
            } else if (id == kMdprId) {
                ReadStream(at);
            }
            if (m_headerCut) {
                return;
            }
            if (intoData) {
                walk.Seek(*knownData);
            }
        }
    }

    bool FindData() {
        const auto dataOffset = m_prop ? static_cast<std::uint32_t>(m_prop->dataOffset) : 0u;
        if (m_prop && dataOffset != 0 && IdAt(dataOffset) == kDataId) {
            m_dataAt = dataOffset;
        } else if (m_dataFoundAt) {
            m_dataAt = *m_dataFoundAt;
            if (m_prop) {
                Add("data-offset", Severity::Warning, m_dataAt,
                    "the properties chunk puts the DATA chunk at offset " + Num(dataOffset) +
                        ", but it follows the header chunks at offset " + Num(m_dataAt));
            }
        } else {
            if (m_prop) {
                m_report.packetsDeclared = static_cast<std::uint32_t>(m_prop->numPackets);
            }
            if (!m_headerCut) {
                if (m_prop) {
                    Add("data-missing", Severity::Error, dataOffset,
                        "no DATA chunk at offset " + Num(dataOffset) +
                            ", where the properties chunk puts it, nor after the header chunks: "
                            "the file holds no media");
                } else {
                    Add("data-missing", Severity::Error, std::nullopt,
                        "no DATA chunk after the header chunks: the file holds no media");
                }
            }
            if (!m_prop) {
                PropMissing();
            }
            return false;
        }
        if (!m_prop) {
            PropMissing();
        }
        if (m_streams.empty()) {
            m_anyStream = true; // nothing to hold the packets' stream numbers against
            Add("streams-missing", Severity::Warning, std::nullopt,
                "no MDPR chunk declares a stream; the packets' stream numbers are not checked");
        }

        realmedia::ByteCursor in(m_file, m_dataAt);
        const realmedia::DataHead data = realmedia::ReadDataHead(in);
        if (!in.Whole()) {
            const std::int64_t declared =
                m_prop ? static_cast<std::uint32_t>(m_prop->numPackets) : 0;
            m_report.packetsDeclared = declared;
            Add("truncated", Severity::Error, m_dataAt,
                "the file ends inside the head of the DATA chunk at offset " + Num(m_dataAt) +
                    ": none of the " +
                    Plural(static_cast<std::uint64_t>(declared), "packet", "packets") +
                    " announced are present");
            return false;
        }
        const std::uint64_t size = data.chunk.size;
        m_dataCount = data.packetCount;
        m_report.packetsDeclared = static_cast<std::int64_t>(m_dataCount);
        const std::uint64_t next = data.nextData;
        if (m_prop && static_cast<std::uint32_t>(m_prop->numPackets) != m_dataCount) {
            Add("packet-count", Severity::Warning, m_dataAt,
                "the properties chunk announces " +
                    Plural(static_cast<std::uint32_t>(m_prop->numPackets), "packet", "packets") +
                    ", the DATA chunk " + Num(m_dataCount));
        }
        if (size < kDataHead) {
            Add("data-size", Severity::Warning, m_dataAt,
                "the DATA chunk's size is " + Num(size) +
                    ", less than its own head; packets are taken while their heads are sound");
            m_dataEnd = m_size;
            m_dataSizeSound = false;
        } else {
            m_dataEnd = m_dataAt + size;
        }
        if (next != 0) {
            if (IdAt(next) == kDataId) {
                Add("data-next", Severity::Info, next,
                    "a further DATA chunk at offset " + Num(next) + " is not checked");
            } else {
                Add("data-next", Severity::Warning, m_dataAt,
                    "the DATA chunk's next-chunk offset " + Num(next) + " points at no DATA chunk");
            }
        }
        return true;
    }

    void PropMissing() {
        if (!m_headerCut) {
            Add("properties-missing", Severity::Error, std::nullopt,
                "no properties chunk (PROP) before the DATA chunk");
        }
    }

    // --- index chunks, read before the walk so that their entries are checked on the way -------

    void ReadIndexChain() {
        const auto indexOffset = static_cast<std::uint32_t>(m_prop ? m_prop->indexOffset : 0);
        std::uint64_t at = 0;
        const bool afterData = m_dataSizeSound && IdAt(m_dataEnd) == kIndxId;
        if (indexOffset >= m_size) {
            // Reported after the walk, and only when the DATA chunk is whole: in a cut file the
            // index went with the rest.
            m_indexBeyondEnd = true;
        } else if (indexOffset != 0) {
            if (IdAt(indexOffset) == kIndxId) {
                at = indexOffset;
            } else if (afterData) {
                Add("index-offset", Severity::Warning, indexOffset,
                    "the properties chunk's index offset " + Num(indexOffset) +
                        " points at no INDX chunk; one follows the DATA chunk at offset " +
                        Num(m_dataEnd));
                at = m_dataEnd;
            } else {
                Add("index-offset", Severity::Warning, indexOffset,
                    "the properties chunk's index offset " + Num(indexOffset) +
                        " points at no INDX chunk");
            }
        } else if (afterData) {
            Add("index-offset", Severity::Warning, 0,
                "the properties chunk's index offset is 0, but an INDX chunk follows the DATA "
                "chunk at offset " +
                    Num(m_dataEnd));
            at = m_dataEnd;
        }
        while (at != 0 && m_index.size() < kMaxIndexChunks) {
            realmedia::ByteCursor in(m_side, at);
            const realmedia::IndexHead head = realmedia::ReadIndexHead(in);
            if (!in.Whole()) {
                Add("index-size", Severity::Warning, at,
                    "the file ends inside the head of the INDX chunk at offset " + Num(at));
                return;
            }
            if (head.chunk.id != kIndxId) {
                Add("index-offset", Severity::Warning, at,
                    "the next-chunk offset of the INDX chunk before points at offset " + Num(at) +
                        ", where no INDX chunk is");
                return;
            }
            const std::uint64_t size = head.chunk.size;
            IndexChunk chunk;
            chunk.at = at;
            chunk.count = head.entryCount;
            chunk.stream = static_cast<std::int16_t>(head.stream);
            chunk.entriesAt = at + kIndexHead;
            const std::uint64_t next = head.nextIndex;
            const std::uint64_t expected = kIndexHead + kIndexEntry * chunk.count;
            const std::string what = "the INDX chunk of stream " +
                                     Num(static_cast<std::uint16_t>(chunk.stream)) + " at offset " +
                                     Num(at);
            if (size != expected) {
                if (size == kIndexHead) {
                    Add("index-size", Severity::Warning, at,
                        what + " has size 20 but is followed by its " +
                            Plural(chunk.count, "entry", "entries") +
                            " (as some writers do); the entries are read");
                } else {
                    Add("index-size", Severity::Warning, at,
                        what + " has size " + Num(size) + ", but 20 + 14 x " + Num(chunk.count) +
                            " entries make " + Num(expected));
                }
            }
            const std::uint64_t room =
                chunk.entriesAt <= m_size ? (m_size - chunk.entriesAt) / kIndexEntry : 0;
            if (chunk.count > room) {
                Add("index-entry", Severity::Warning, at,
                    "the file ends inside " + what + ": " + Num(room) + " of its " +
                        Plural(chunk.count, "entry", "entries") + " are present");
                chunk.count = room;
            }
            const auto key = static_cast<std::uint16_t>(chunk.stream);
            const std::uint16_t stream = m_streamIndex[key];
            if (stream == kNoStream && !m_anyStream) {
                Add("index-entry", Severity::Warning, at,
                    what + " is for a stream no MDPR chunk declares");
            } else if (stream != kNoStream && m_streams[stream].indexChunk >= 0) {
                Add("index-entry", Severity::Warning, at,
                    what + " is the second one of its stream and is not checked");
            } else {
                m_index.push_back(chunk);
                if (stream != kNoStream) {
                    m_streams[stream].indexChunk = static_cast<int>(m_index.size() - 1);
                }
                Advance(m_index.back());
            }
            if (next != 0 && next <= at) {
                Add("index-offset", Severity::Warning, at,
                    what + " names offset " + Num(next) +
                        " as the next one, which is not after it; the index walk stops");
                return;
            }
            at = next;
        }
    }

    // Takes the chunk's next entry from the file into chunk.next.
    void Advance(IndexChunk& chunk) {
        while (true) {
            if (chunk.read >= chunk.count && chunk.used >= chunk.buffered) {
                chunk.pending = false;
                return;
            }
            if (chunk.used >= chunk.buffered) {
                const std::uint64_t n =
                    std::min<std::uint64_t>(kEntriesBuffered, chunk.count - chunk.read);
                const auto bytes = static_cast<std::size_t>(n * kIndexEntry);
                if (m_side.ReadAt(chunk.entriesAt + chunk.read * kIndexEntry, chunk.buffer.data(),
                                  bytes) != bytes) {
                    chunk.pending = false;
                    return;
                }
                chunk.read += n;
                chunk.buffered = bytes;
                chunk.used = 0;
            }
            const std::uint64_t number = chunk.read - (chunk.buffered - chunk.used) / kIndexEntry;
            realmedia::ByteCursor in(
                std::span<const std::uint8_t>(chunk.buffer.data() + chunk.used, kIndexEntry),
                chunk.entriesAt + number * kIndexEntry);
            chunk.used += kIndexEntry;
            const realmedia::IndexEntry entry = realmedia::ReadIndexEntry(in);
            if (number > 0 && entry.offset <= chunk.lastOffset) {
                Tally(m_outOfOrder, chunk, number,
                      "offset " + Num(entry.offset) + " after " + Num(chunk.lastOffset));
                continue;
            }
            chunk.lastOffset = entry.offset;
            chunk.next = entry;
            chunk.nextNumber = number;
            chunk.pending = true;
            return;
        }
    }

    void Tally(IndexTally& tally, const IndexChunk& chunk, std::uint64_t number, std::string text) {
        if (tally.count++ == 0) {
            tally.firstChunk = chunk.at;
            tally.firstEntry = number;
            tally.firstText = std::move(text);
        }
    }

    // The packet at offset of a stream: the index entries of that stream up to it.
    void MatchIndex(IndexChunk& chunk, std::uint64_t offset, std::int32_t timestamp) {
        while (chunk.pending && chunk.next.offset < offset) {
            Tally(m_misplaced, chunk, chunk.nextNumber, "offset " + Num(chunk.next.offset));
            Advance(chunk);
        }
        if (chunk.pending && chunk.next.offset == offset) {
            if (chunk.next.timestamp != static_cast<std::uint32_t>(timestamp)) {
                Tally(m_wrongTime, chunk, chunk.nextNumber,
                      "timestamp " + Num(chunk.next.timestamp) + ", the packet's " +
                          Num(static_cast<std::uint32_t>(timestamp)));
            }
            // After a damaged range the packets' numbers are not known any more.
            if (!m_damaged && chunk.next.packetNumber != static_cast<std::uint64_t>(m_found)) {
                Tally(m_wrongNumber, chunk, chunk.nextNumber,
                      "packet number " + Num(chunk.next.packetNumber) + ", the packet is number " +
                          Num(static_cast<std::uint64_t>(m_found)));
            }
            Advance(chunk);
        }
    }

    void ReportTally(const IndexTally& tally, const std::string& one, const std::string& many) {
        if (tally.count == 0) {
            return;
        }
        const std::string& what = tally.count == 1 ? one : many;
        Add("index-entry", Severity::Warning,
            tally.firstChunk + kIndexHead + tally.firstEntry * kIndexEntry,
            Plural(static_cast<std::uint64_t>(tally.count), "index entry", "index entries") + " " +
                what + "; the first is entry " + Num(tally.firstEntry) +
                " of the INDX chunk at offset " + Num(tally.firstChunk) + ", " + tally.firstText);
    }

    // --- the packet walk ------------------------------------------------------------------------

    const StreamInfo* Declared(std::int16_t stream) const {
        const std::uint16_t k = m_streamIndex[static_cast<std::uint16_t>(stream)];
        return k == kNoStream ? nullptr : &m_streams[k];
    }

    enum class Fault { None, Version, Length, Stream };

    // Why a head cannot be a packet's.
    Fault FaultOf(const realmedia::PacketHead& head) const {
        if (head.objectVersion > 1) {
            return Fault::Version;
        }
        if (head.length < realmedia::PacketHeadBytes(head.objectVersion)) {
            return Fault::Length;
        }
        if (!m_anyStream && Declared(head.stream) == nullptr) {
            return Fault::Stream;
        }
        return Fault::None;
    }

    // A head the walk may resume at: sound, with a timestamp that fits the file.
    bool Plausible(const realmedia::PacketHead& head) const {
        const std::int64_t horizon =
            std::max<std::int64_t>(m_prop ? m_prop->duration : 0, m_maxTimestamp) +
            kResyncTimestampSlackMs;
        return FaultOf(head) == Fault::None && head.timestamp >= 0 && head.timestamp <= horizon;
    }

    bool PlausibleAt(std::uint64_t at) {
        std::uint8_t b[realmedia::kLongestPacketHead];
        const std::size_t got = m_side.ReadAt(at, b, realmedia::kLongestPacketHead);
        if (got < realmedia::kPacketHeadCore) {
            return false;
        }
        return Plausible(realmedia::DecodePacketHead(b, got, at));
    }

    // The next offset after from where a plausible head is followed by another (or by the end
    // of the DATA chunk or of the file, or by an INDX chunk); m_size when there is none.
    std::uint64_t Resync(std::uint64_t from) {
        for (std::uint64_t q = from; q + realmedia::kPacketHeadCore <= m_size; ++q) {
            std::size_t available = 0;
            const std::uint8_t* bytes = realmedia::ViewPacketHead(m_file, q, available);
            if (bytes == nullptr) {
                break;
            }
            const realmedia::PacketHead head = realmedia::DecodePacketHead(bytes, available, q);
            if (!Plausible(head)) {
                continue;
            }
            const std::uint64_t next = q + head.length;
            if (next == m_size || next == m_dataEnd || PlausibleAt(next) || IdAt(next) == kIndxId) {
                return q;
            }
        }
        return m_size;
    }

    void Damage(std::uint64_t from, std::uint64_t to, const std::string& why) {
        if (!m_damaged) {
            m_damaged = true;
            m_playableMs = m_lastTimestamp;
        }
        ++m_damageRanges;
        m_damageBytes += to - from;
        if (m_damageRanges > kListedDamage) {
            return;
        }
        std::string text = "bytes " + Num(from) + " to " + Num(to - 1) + " (" +
                           Plural(to - from, "byte", "bytes") + ") are damaged: " + why;
        text += to < m_size ? "; the walk goes on at offset " + Num(to)
                            : "; no sound packet head follows";
        Add("bad-packet", Severity::Error, from, std::move(text));
    }

    static std::string FaultText(const realmedia::PacketHead& head, Fault fault) {
        if (fault == Fault::Version) {
            return "a packet head with object version " + Num(head.objectVersion);
        }
        if (fault == Fault::Length) {
            return "a packet head with length " + Num(head.length) + ", shorter than its head";
        }
        return "a packet head for stream " + Num(static_cast<std::uint16_t>(head.stream)) +
               ", which no MDPR chunk declares";
    }

    void Count(const realmedia::PacketHead& head) {
        std::uint16_t k = m_streamIndex[static_cast<std::uint16_t>(head.stream)];
        if (k == kNoStream && m_streams.size() < kMaxStreams) {
            // Only without MDPR chunks: the stream is learnt from its packets.
            k = static_cast<std::uint16_t>(m_streams.size());
            m_streamIndex[static_cast<std::uint16_t>(head.stream)] = k;
            m_streams.push_back({});
            m_streams.back().number = head.stream;
            for (std::size_t i = 0; i < m_index.size(); ++i) {
                if (m_index[i].stream == head.stream) {
                    m_streams.back().indexChunk = static_cast<int>(i);
                    break;
                }
            }
        }
        if (k != kNoStream) {
            StreamInfo& s = m_streams[k];
            if (s.seen && head.timestamp < s.lastTimestamp) {
                if (s.backwards++ == 0) {
                    s.firstBackwards = head.offset;
                    s.backwardsFrom = s.lastTimestamp;
                    s.backwardsTo = head.timestamp;
                }
            }
            s.seen = true;
            s.lastTimestamp = head.timestamp;
            s.keyframes = s.keyframes || (head.flags & realmedia::kKeyframeFlag) != 0;
            // The announced maximum counts the payload, without the packet head.
            const auto payload = static_cast<std::int64_t>(
                head.length - realmedia::PacketHeadBytes(head.objectVersion));
            if (s.maxPacketSize > 0 && payload > s.maxPacketSize) {
                if (s.oversize++ == 0) {
                    s.firstOversize = head.offset;
                }
                s.largest = std::max(s.largest, payload);
            }
            if (s.maxBitRate > 0) {
                const std::int64_t window = std::max(head.timestamp, 0) / kBitrateWindowMs;
                if (window != s.window) {
                    CloseWindow(s, kBitrateWindowMs);
                    s.window = window;
                    s.windowLastMs = head.timestamp;
                }
                s.windowBytes += head.length;
                s.windowLastMs = std::max(s.windowLastMs, head.timestamp);
            }
            if (s.indexChunk >= 0) {
                MatchIndex(m_index[static_cast<std::size_t>(s.indexChunk)], head.offset,
                           head.timestamp);
            }
        }
        m_maxTimestamp = std::max(m_maxTimestamp, head.timestamp);
        m_lastTimestamp = head.timestamp;
        if (!m_damaged) {
            m_playableMs = head.timestamp;
        }
        ++m_found;
    }

    void CloseWindow(StreamInfo& s, std::int64_t lengthMs) {
        if (s.window < 0) {
            return;
        }
        ++s.closedWindows;
        const std::int64_t bitRate = s.windowBytes * 8 * 1000 / lengthMs;
        if (static_cast<double>(bitRate) > static_cast<double>(s.maxBitRate) * kBitrateTolerance) {
            if (s.burstWindows++ == 0) {
                s.firstBurstMs = s.window * kBitrateWindowMs;
            }
            s.peakBitRate = std::max(s.peakBitRate, bitRate);
        }
        s.windowBytes = 0;
    }

    enum class Stop { FileEnd, CutHead, CutPacket, AfterPackets, Lost };

    void WalkPackets() {
        std::uint64_t at = m_dataAt + kDataHead;
        Stop stop = Stop::FileEnd;
        while (true) {
            if (at >= m_size) {
                stop = Stop::FileEnd;
                break;
            }
            const bool counted = m_found >= static_cast<std::int64_t>(m_dataCount);
            if (counted && at >= m_dataEnd) {
                stop = Stop::AfterPackets;
                break;
            }
            std::size_t available = 0;
            const std::uint8_t* bytes = realmedia::ViewPacketHead(m_file, at, available);
            if (bytes == nullptr) {
                stop = counted ? Stop::AfterPackets : Stop::CutHead;
                break;
            }
            const realmedia::PacketHead head = realmedia::DecodePacketHead(bytes, available, at);
            if (available < realmedia::PacketHeadBytes(head.objectVersion)) {
                stop = counted ? Stop::AfterPackets : Stop::CutHead;
                break;
            }
            if (const Fault fault = FaultOf(head); fault != Fault::None) {
                if (counted || at >= m_dataEnd || IdAt(at) == kIndxId) {
                    stop = Stop::AfterPackets;
                    break;
                }
                const std::uint64_t resume = Resync(at + 1);
                Damage(at, resume, FaultText(head, fault));
                if (resume >= m_size) {
                    stop = Stop::Lost;
                    break;
                }
                at = resume;
                continue;
            }
            if (head.length > m_size - at) {
                stop = counted ? Stop::AfterPackets : Stop::CutPacket;
                break;
            }
            Count(head);
            at += head.length;
        }
        m_packetsEnd = at;
        m_stop = stop;
    }

    // --- after the walk -------------------------------------------------------------------------

    void Conclude() {
        for (StreamInfo& s : m_streams) {
            // The last window is cut short, and interleaved audio sends its last packets ahead
            // of their time: it counts only when it is the stream's only window, lasting up to
            // the last timestamp, and at least half a window.
            if (s.closedWindows == 0) {
                CloseWindow(s,
                            std::clamp<std::int64_t>(s.windowLastMs - s.window * kBitrateWindowMs,
                                                     kBitrateWindowMs / 2, kBitrateWindowMs));
            }
        }
        // The file ends in the DATA chunk; not when the packets end where its size says, which
        // makes a short count the count's fault.
        const bool cut =
            (m_stop == Stop::FileEnd && !(m_dataSizeSound && m_packetsEnd == m_dataEnd)) ||
            m_stop == Stop::CutHead || m_stop == Stop::CutPacket;
        const auto declared = static_cast<std::int64_t>(m_dataCount);
        bool whole = false;
        if (cut && m_found < declared) {
            const std::string at = Num(m_packetsEnd);
            std::string text = m_stop == Stop::CutHead     ? "inside a packet head at offset " + at
                               : m_stop == Stop::CutPacket ? "inside the packet at offset " + at
                               : m_found == 0 ? "right after the DATA chunk's head, at offset " + at
                                              : "after a whole packet, at offset " + at;
            text = "the file ends " + text + ": ";
            if (m_found == 0) {
                text += "none of the " + Plural(m_dataCount, "packet", "packets") +
                        " announced is present";
            } else {
                text += Num(m_found) + " of " + Plural(m_dataCount, "packet", "packets") +
                        " present, playable to " + Clock(m_playableMs);
            }
            Add("truncated", Severity::Error, m_packetsEnd, std::move(text));
            if (!m_damaged) {
                m_damaged = true;
            }
        } else if (m_stop != Stop::Lost) {
            whole = true;
            // Damaged ranges account for missing packets themselves.
            if (m_found != declared && m_damageRanges == 0) {
                Add("packet-count", Severity::Warning, m_dataAt,
                    "the DATA chunk announces " + Plural(m_dataCount, "packet", "packets") +
                        ", it holds " + Num(m_found));
            }
            DataSize();
        }
        if (m_damageRanges > kListedDamage) {
            Add("bad-packet", Severity::Error, std::nullopt,
                Num(static_cast<std::uint64_t>(m_damageRanges - kListedDamage)) +
                    " more damaged ranges, " + Num(m_damageBytes) + " damaged bytes in all");
        }
        for (const StreamInfo& s : m_streams) {
            StreamFindings(s);
        }
        if (whole && m_prop && m_found > 0) {
            const std::int64_t announced = m_prop->duration;
            const std::int64_t span = m_maxTimestamp;
            const std::int64_t tolerance =
                std::max(kDurationToleranceMs, announced / kDurationTolerancePart);
            if (std::abs(announced - span) > tolerance) {
                Add("duration-mismatch", Severity::Warning, std::nullopt,
                    "the properties chunk announces " + Clock(announced) +
                        ", the packets' timestamps reach " + Clock(span));
            }
        }
        if (whole && m_indexBeyondEnd) {
            Add("index-offset", Severity::Warning, std::nullopt,
                "the properties chunk's index offset " +
                    Num(static_cast<std::uint32_t>(m_prop->indexOffset)) +
                    " lies beyond the end of the file");
        }
        IndexFindings(whole);
    }

    void DataSize() {
        if (!m_dataSizeSound || m_dataEnd == m_packetsEnd) {
            return;
        }
        if (m_dataEnd > m_packetsEnd) {
            const std::uint64_t beyond = m_dataEnd - m_packetsEnd;
            const std::uint64_t inFile = std::min(m_dataEnd, m_size) - m_packetsEnd;
            if (beyond <= kMuxerSizeSlack && AllZero(m_packetsEnd, m_packetsEnd + inFile)) {
                Add("data-size", Severity::Info, m_packetsEnd,
                    "the DATA chunk's size reaches " + Plural(beyond, "byte", "bytes") +
                        " past its last packet, " + Num(inFile) +
                        " of them in the file and zero (as ffmpeg's muxer writes)");
            } else {
                Add("data-size", Severity::Warning, m_packetsEnd,
                    "the DATA chunk's size says it ends at offset " + Num(m_dataEnd) +
                        ", its packets end at offset " + Num(m_packetsEnd));
            }
        } else {
            Add("data-size", Severity::Warning, m_dataEnd,
                "the DATA chunk's size says it ends at offset " + Num(m_dataEnd) +
                    ", its packets go on to offset " + Num(m_packetsEnd));
        }
    }

    void StreamFindings(const StreamInfo& s) {
        const std::string stream = "stream " + Num(static_cast<std::uint16_t>(s.number));
        if (s.backwards > 0) {
            Add("timestamp-backwards", Severity::Warning, s.firstBackwards,
                "the timestamps of " + stream + " go back " +
                    Plural(static_cast<std::uint64_t>(s.backwards), "time", "times") +
                    ", first at offset " + Num(s.firstBackwards) + " from " +
                    Clock(s.backwardsFrom) + " to " + Clock(s.backwardsTo));
        }
        if (s.burstWindows > 0) {
            Add("bitrate-exceeded", Severity::Warning, std::nullopt,
                stream + " rises more than 25 % above its maximum bitrate of " +
                    Num(static_cast<std::uint64_t>(s.maxBitRate)) + " bits/s in " +
                    Num(static_cast<std::uint64_t>(s.burstWindows)) + " of its " +
                    Num(kBitrateWindowMs / 1000) + "-second windows, first at " +
                    Clock(s.firstBurstMs) + ", up to " +
                    Num(static_cast<std::uint64_t>(s.peakBitRate)) + " bits/s");
        }
        if (s.oversize > 0) {
            Add("bitrate-exceeded", Severity::Warning, s.firstOversize,
                Plural(static_cast<std::uint64_t>(s.oversize), "packet", "packets") + " of " +
                    stream + (s.oversize == 1 ? " carries" : " carry") +
                    " more than its maximum packet size of " +
                    Num(static_cast<std::uint64_t>(s.maxPacketSize)) + " bytes, up to " +
                    Num(static_cast<std::uint64_t>(s.largest)) + "; the first at offset " +
                    Num(s.firstOversize));
        }
    }

    void IndexFindings(bool whole) {
        // Entries beyond the last packet point at no packet.
        for (IndexChunk& chunk : m_index) {
            while (chunk.pending) {
                if (whole) {
                    Tally(m_misplaced, chunk, chunk.nextNumber, "offset " + Num(chunk.next.offset));
                }
                Advance(chunk);
            }
        }
        ReportTally(m_misplaced, "points at no packet start of its stream",
                    "point at no packet start of their stream");
        ReportTally(m_wrongTime, "names another timestamp than its packet's",
                    "name other timestamps than their packets'");
        ReportTally(m_wrongNumber, "gives a wrong packet number", "give wrong packet numbers");
        ReportTally(m_outOfOrder, "is out of order", "are out of order");
        const bool noIndex = m_index.empty();
        const bool zeroOffset = !m_prop || m_prop->indexOffset == 0;
        for (const StreamInfo& s : m_streams) {
            if (!whole || !s.keyframes || s.indexChunk >= 0) {
                continue;
            }
            std::string text = "stream " + Num(static_cast<std::uint16_t>(s.number)) +
                               " has keyframes but no INDX chunk";
            text += noIndex && zeroOffset ? " (nor an index offset, as ffmpeg's muxer writes)" : "";
            Add("index-missing", Severity::Warning, std::nullopt,
                text + ": the file plays, but seeks slowly or not at all");
        }
    }

    realmedia::FileReader m_file; // the forward walk
    realmedia::FileReader m_side; // small reads elsewhere: index entries, look-ahead heads
    std::uint64_t m_size;
    CheckReport m_report;

    std::optional<realmedia::PropHeader> m_prop;
    std::vector<StreamInfo> m_streams;
    std::vector<std::uint16_t> m_streamIndex; // stream number -> m_streams, kNoStream if none
    bool m_anyStream = false;
    bool m_headerCut = false;
    std::optional<std::uint64_t> m_dataFoundAt;

    std::uint64_t m_dataAt = 0;
    std::uint64_t m_dataEnd = 0;
    bool m_dataSizeSound = true;
    bool m_indexBeyondEnd = false;
    std::uint32_t m_dataCount = 0;

    std::vector<IndexChunk> m_index;
    IndexTally m_misplaced, m_wrongTime, m_wrongNumber, m_outOfOrder;

    std::int64_t m_found = 0;
    std::int32_t m_maxTimestamp = 0;
    std::int32_t m_lastTimestamp = 0;
    std::int64_t m_playableMs = 0;
    bool m_damaged = false;
    std::int64_t m_damageRanges = 0;
    std::uint64_t m_damageBytes = 0;
    std::uint64_t m_packetsEnd = 0;
    Stop m_stop = Stop::FileEnd;
};

} // namespace

CheckReport CheckFile(const std::string& path) {
    return Checker(path).Run();
}

} // namespace integrity
