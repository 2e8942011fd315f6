// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Check.h"

#include "frames/CarriedSliceTable.h"
#include "integrity/Findings.h"
#include "integrity/HeaderWalk.h"
#include "integrity/IndexCheck.h"
#include "integrity/RawAudioCheck.h"
#include "integrity/StreamTally.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/DataWalk.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/NumberText.h"
#include "realmedia/PacketWalk.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

// The run of one check: the header, the index chain, the packet walk, and the conclusions drawn
// from where the walk ended. The parts are in HeaderWalk, IndexCheck, StreamTally, and the packet
// walk of realmedia/DataWalk that the measurement shares.
namespace integrity {

namespace {

// Tolerances (docs/check.md).
constexpr std::int64_t kDurationToleranceMs = 2000;
// Divides the announced duration. The quotient passes the fixed 2000 ms only above 40,000 ms, so
// shorter clips keep the fixed tolerance.
constexpr std::int64_t kDurationTolerancePart = 20; // 1/20 = 5 % of the announced duration
// Inclusive: DataSize accepts a reach of 18 bytes when the bytes in the file are zero, and reports
// 19 as a plain size mismatch.
constexpr std::uint64_t kMuxerSizeSlack = 18;       // how far ffmpeg's DATA size reaches past
// Damaged ranges are listed as the table of codes says, and counted in one more finding.
const std::int64_t kListedDamage = RowOf(Code::BadPacket).listed;

// Holds the state of one check. Run moves the report and the findings out at its end, so a Checker
// serves a single call.
class Checker {
public:
    Checker(const realmedia::Input& input, PacketVisitor* visitor, const std::atomic<int>* stop)
        : m_file(input, realmedia::kPacketScanBuffer), m_side(input, 16), m_size(m_file.Size()),
          m_findings(m_size), m_index(m_side, m_findings), m_visitor(visitor), m_stopFlag(stop) {}

    // The signature picks the path: raw audio goes to its own check, an RMF file through header,
    // index chain, packet walk and conclusions, and other files keep only what CheckSignature
    // found. The counters are copied into the report at the end on every path.
    CheckReport Run() {
        const Signature signature = CheckSignature(m_file, m_findings);
        if (signature == Signature::RawAudio) {
            CheckRawAudio(m_side, m_findings);
        } else if (signature == Signature::Rmf) {
            m_header = WalkHeader(m_file, m_tally, m_findings);
            // Must come before Walk, which tests m_realVideo for each packet.
            LearnRealVideo();
            m_data = FindData(m_file, m_header, m_tally, m_findings, m_report.packetsDeclared);
            if (m_data && m_visitor != nullptr) {
                // Called once, with the first DATA chunk's offset; the loop over further chunks
                // doesn't repeat it.
                m_visitor->DataChunk(m_data->at);
            }
            if (m_data) {
                // Read before the packets, so that Count can match each packet against the index
                // entries as it passes. The DATA chunk's end is handed on only when its size is
                // sound.
                m_index.ReadChain(m_header.prop,
                                  m_data->sizeSound ? std::optional(m_data->end) : std::nullopt,
                                  m_tally);
                // Each DATA chunk of the chain in turn, as long as each is whole.
                std::vector<DataFacts> chunks{*m_data};
                // A copy of the whole chain is needed because the loop overwrites m_data, and with
                // it the list of further chunks.
                chunks.insert(chunks.end(), m_data->further.begin(), m_data->further.end());
                bool whole = true;
                for (const DataFacts& chunk : chunks) {
                    m_data = chunk;
                    // m_found runs on over all chunks; this mark lets ConcludeChunk work out how
                    // many packets the current one holds.
                    m_foundBefore = m_found;
                    Walk();
                    whole = ConcludeChunk();
                    if (!whole) {
                        break;
                    }
                }
                // whole is true here only if every chunk was; after the first that is not, the
                // later ones are not walked.
                Conclude(whole);
                m_report.playsToEnd = whole;
            }
            CheckMetadata(m_side, m_findings);
        }
        m_report.verdict = m_findings.VerdictOf();
        m_report.findings = m_findings.Take();
        m_report.packetsFound = m_found;
        m_report.playableMs = m_lastTimestamp;
        // A member is not moved implicitly on return, so without std::move the report would be
        // copied.
        return std::move(m_report);
    }

private:
    // Walks the chunk in m_data, which must be set. Each item is a damaged range or a packet;
    // where and why the scan ended is left in m_packetsEnd and m_stop for ConcludeChunk and
    // DataSize.
    void Walk() {
        realmedia::ScanSetup setup;
        setup.packetsAt = m_data->at + realmedia::kDataHeadBytes;
        setup.dataEnd = m_data->end;
        setup.declaredPackets = m_data->packetCount;
        setup.declared = m_tally.AnyDeclared() ? &m_tally.DeclaredSet() : nullptr;
        setup.durationMs = m_header.prop ? m_header.prop->duration : 0;
        setup.stop = m_stopFlag;
        realmedia::PacketScan scan(m_file, setup);
        realmedia::ScanItem item;
        while (scan.Next(item)) {
            // Looked at for each item, besides the flag the scan itself is given. Relaxed order is
            // enough, as no other data depends on the flag. The exception leaves no partial
            // report.
            if (m_stopFlag != nullptr && m_stopFlag->load(std::memory_order_relaxed) != 0) {
                throw realmedia::Error(realmedia::ErrorKind::FileError,
                                       "the check was interrupted");
            }
            if (item.kind == realmedia::ScanItem::Kind::Damage) {
                Damage(item.from, item.to, realmedia::FaultText(item.head, item.fault));
                if (m_visitor != nullptr) {
                    m_visitor->Damaged(item.from, item.to);
                }
            } else {
                Count(item.head);
                // Stream numbers are signed in the packet head, so they are turned into unsigned
                // 16-bit indexes here just as LearnRealVideo does when it sets them; both sides
                // must convert alike.
                if (m_realVideo.test(realmedia::SameBits<std::uint16_t>(item.head.stream))) {
                    LookForSliceTable(item.head);
                }
                if (m_visitor != nullptr) {
                    m_visitor->PacketRead(item.head, m_file);
                }
            }
        }
        m_packetsEnd = scan.End();
        m_stop = scan.Stopped();
    }

    // The RealVideo streams the MDPR chunks declare, whose packets are looked at for a slice
    // table carried in their frames' data.
    void LearnRealVideo() {
        // A reader of its own with a 4096-byte buffer leaves m_file's buffer alone for the forward
        // walk.
        realmedia::FileReader header(m_file.Source(), std::size_t{1} << 12);
        for (const realmedia::MdprHeader& mdpr : realmedia::ReadEveryMdpr(header)) {
            if (realmedia::MediaMimeType(mdpr.mimeType) == "VIDEO/X-PN-REALVIDEO") {
                m_realVideo.set(realmedia::SameBits<std::uint16_t>(mdpr.streamNumber));
            }
        }
    }

    // Looks only at the start of the payload. The head's length field counts the head too, so a
    // packet of 112 bytes with a 12-byte head has a payload of 100; one no longer than its head
    // has nothing to look at.
    void LookForSliceTable(const realmedia::PacketHead& head) {
        const std::size_t headBytes = realmedia::PacketHeadBytes(head.objectVersion);
        if (head.length <= headBytes) {
            return;
        }
        const std::size_t size = head.length - headBytes;
        const std::uint64_t at = head.offset + headBytes;
        // Also keeps the unsigned m_size - at below from wrapping round.
        if (at >= m_size) {
            return;
        }
        // The smallest of the payload, the view the detector wants and what the file still holds.
        // The detector gets the full payload size as well, since the view may be shorter.
        const auto viewed = static_cast<std::size_t>(
            std::min<std::uint64_t>({size, frames::kSliceTableView, m_size - at}));
        const std::uint8_t* payload = m_file.View(at, viewed);
        if (payload == nullptr) {
            return;
        }
        // Creates a zeroed entry on a stream's first visible payload, so packets without one are
        // not in the total that SliceTables prints.
        Carried& carried = m_carried[head.stream];
        ++carried.packets;
        // The increment runs only when a table was recognised, and its old value is 0 just once,
        // so first keeps the offset of the earliest such packet.
        if (frames::CarriesSliceTable(payload, viewed, size) && carried.carrying++ == 0) {
            carried.first = head.offset;
        }
    }

    void SliceTables() {
        Repeat repeat{Code::SliceTableInPayload};
        // The map is ordered, so streams are reported by ascending number, whatever order their
        // packets came in.
        for (const auto& [stream, c] : m_carried) {
            if (c.carrying == 0) {
                continue;
            }
            m_findings.Add(repeat, c.first,
                           "stream " + std::to_string(stream) + ": " + Num(c.carrying) +
                               " of its " + Plural(c.packets, "packet", "packets") +
                               " hold a frame whose data begins with a demuxer's slice table "
                               "(as ffmpeg's -c copy into RealMedia writes): no player decodes "
                               "them");
        }
        m_findings.Summarize(repeat, "more stream with slice tables in its frames",
                             "more streams with slice tables in their frames");
    }

    // Books one sound packet: stream tally, index match, open gap, then the running timestamps.
    void Count(const realmedia::PacketHead& head) {
        bool learnt = false;
        if (StreamState* s = m_tally.Count(head, learnt)) {
            // The index chunk is looked up when the tally reports the stream as learnt and then
            // kept in its state; a negative value means there is none to match.
            if (learnt) {
                s->indexChunk = m_index.ChunkOf(head.stream);
            }
            if (s->indexChunk >= 0) {
                // m_found is not yet raised, so the first packet is number 0, counted across all
                // DATA chunks. After damage some packets may be lost and that number can't be
                // relied on, which the last argument tells the index check.
                m_index.Match(s->indexChunk, head.offset, head.timestamp,
                              static_cast<std::uint64_t>(m_found), !m_damaged);
            }
        }
        if (m_gap) {
            EndGap(head.timestamp);
        }
        // Timestamps may step back, so two values are kept: the highest is compared with the
        // announced duration, the latest says how far the file plays.
        m_maxTimestamp = std::max(m_maxTimestamp, head.timestamp);
        m_lastTimestamp = head.timestamp;
        ++m_found;
    }

    // The packet after a damaged range: the gap it closes.
    void EndGap(std::int32_t timestamp) {
        Gap gap = *m_gap;
        m_gap.reset();
        // A packet stamped before the gap began closes it with length zero: from 5000 ms and a
        // next packet at 4000 ms, toMs is 5000 and gapMs grows by 0.
        gap.toMs = std::max<std::int64_t>(gap.fromMs, timestamp);
        ++m_report.gapCount;
        m_report.gapMs += gap.toMs - gap.fromMs;
        // Only the list is capped; gapCount and gapMs above cover every gap.
        if (m_report.gaps.size() < static_cast<std::size_t>(kListedDamage)) {
            m_report.gaps.push_back(gap);
        }
    }

    void Damage(std::uint64_t from, std::uint64_t to, const std::string& why) {
        // Ranges follow each other with a packet between; a range that runs to the end of the
        // file is where the file stops playing, no gap.
        if (to < m_size && !m_gap) {
            // Starts at the last packet's time, or at 0 if none was read. It stays open until
            // Count sees the next packet, so a range that no packet follows never enters the
            // report's gaps.
            m_gap = Gap{m_found > 0 ? m_lastTimestamp : 0, 0, from};
        }
        m_damaged = true;
        // Counted before the listing limit, so that Conclude can give the number of unlisted
        // ranges and the bytes of all.
        ++m_damageRanges;
        m_damageBytes += to - from;
        if (m_damageRanges > kListedDamage) {
            return;
        }
        // The range is half open, the text inclusive: from 100 to 150 reads as bytes 100 to 149,
        // 50 bytes.
        std::string text = "bytes " + Num(from) + " to " + Num(to - 1) + " (" +
                           Plural(to - from, "byte", "bytes") + ") are damaged: " + why;
        text += to < m_size ? "; the walk goes on at offset " + Num(to)
                            : "; no sound packet head follows";
        m_findings.Add(Code::BadPacket, from, std::move(text));
    }

    // Whether the DATA chunk just walked is whole: the file does not end in it and the walk did
    // not lose its way.
    bool ConcludeChunk() {
        using Ended = realmedia::PacketScan::Ended;
        const std::uint64_t count = m_data->packetCount;
        const std::int64_t found = m_found - m_foundBefore;
        const realmedia::DataChunkPlan chunk{m_data->at, m_data->end, m_data->sizeSound,
                                             m_data->packetCount};
        const bool whole = realmedia::ChunkWhole(chunk, m_stop, m_packetsEnd, found);
        const auto declared = static_cast<std::int64_t>(count);
        // A walk that lost its way is not whole either, but gets no truncation finding, as the
        // file did not end there.
        if (!whole && m_stop != Ended::Lost) { // the file ends in the chunk
            const std::string at = Num(m_packetsEnd);
            std::string text = m_stop == Ended::CutHead     ? "inside a packet head at offset " + at
                               : m_stop == Ended::CutPacket ? "inside the packet at offset " + at
                               : found == 0 ? "right after the DATA chunk's head, at offset " + at
                                            : "after a whole packet, at offset " + at;
            text = "the file ends " + text + ": ";
            if (found == 0) {
                text +=
                    "none of the " + Plural(count, "packet", "packets") + " announced is present";
            } else {
                text += Num(static_cast<std::uint64_t>(found)) + " of " +
                        Plural(count, "packet", "packets") + " present, playable to " +
                        Clock(m_lastTimestamp);
            }
            m_findings.Add(Code::Truncated, m_packetsEnd, std::move(text));
            m_damaged = true;
        } else if (whole) {
            // Damaged ranges account for missing packets themselves.
            if (found != declared && m_damageRanges == 0) {
                m_findings.Add(Code::PacketCount, m_data->at,
                               "the DATA chunk announces " + Plural(count, "packet", "packets") +
                                   ", it holds " + Num(static_cast<std::uint64_t>(found)));
            }
            DataSize();
        }
        return whole;
    }

    void Conclude(bool whole) {
        if (m_damageRanges > kListedDamage) {
            m_findings.Add(Code::BadPacket, std::nullopt,
                           Plural(static_cast<std::uint64_t>(m_damageRanges - kListedDamage),
                                  "more damaged range", "more damaged ranges") +
                               ", " + Plural(m_damageBytes, "damaged byte", "damaged bytes") +
                               " in all");
        }
        m_tally.Finish(m_findings);
        SliceTables();
        const std::optional<realmedia::PropHeader>& prop = m_header.prop;
        // Compared only for a file walked to its end, since a cut one falls short of its announced
        // duration anyway.
        if (whole && prop && m_found > 0) {
            const std::int64_t announced = prop->duration;
            const std::int64_t span = m_maxTimestamp;
            const std::int64_t tolerance = DurationToleranceMs(announced);
            // With 60,000 ms announced the tolerance is 3000 ms: timestamps reaching 57,500 pass,
            // 56,500 are reported.
            if (std::abs(announced - span) > tolerance) {
                m_findings.Add(Code::DurationMismatch, std::nullopt,
                               "the properties chunk announces " + Clock(announced) +
                                   ", the packets' timestamps reach " + Clock(span));
            }
        }
        m_index.Finish(whole, prop, m_tally);
    }

    void DataSize() {
        const std::uint64_t end = m_data->end;
        if (!m_data->sizeSound || end == m_packetsEnd) {
            return;
        }
        if (end > m_packetsEnd) {
            const std::uint64_t beyond = end - m_packetsEnd;
            // The announced end may lie past the end of the file, so only bytes that exist are
            // tested. With packets ending at 1000, a size ending at 1018 and a file of 1008 bytes,
            // beyond is 18 and inFile is 8.
            const std::uint64_t inFile = std::min(end, m_size) - m_packetsEnd;
            if (beyond <= kMuxerSizeSlack && AllZero(m_packetsEnd, m_packetsEnd + inFile)) {
                m_findings.Add(Code::DataSize, Severity::Info, m_packetsEnd,
                               "the DATA chunk's size reaches " + Plural(beyond, "byte", "bytes") +
                                   " past its last packet, " + Num(inFile) +
                                   " of them in the file and zero (as ffmpeg's muxer writes)");
            } else {
                m_findings.Add(Code::DataSize, m_packetsEnd,
                               "the DATA chunk's size says it ends at offset " + Num(end) +
                                   ", its packets end at offset " + Num(m_packetsEnd));
            }
        } else {
            m_findings.Add(Code::DataSize, end,
                           "the DATA chunk's size says it ends at offset " + Num(end) +
                               ", its packets go on to offset " + Num(m_packetsEnd));
        }
    }

    // An empty range counts as zero, so a size that overshoots a file ending at its last packet
    // passes; a short read does not. Reads go through m_side, away from the forward walk's reader.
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

    realmedia::FileReader m_file; // the forward walk
    realmedia::FileReader m_side; // small reads elsewhere: index entries, the DATA chunk's tail
    // Members are initialised in declaration order: m_size needs m_file, m_findings needs m_size,
    // and m_index needs m_side and m_findings, so these must stay in this order.
    std::uint64_t m_size;
    CheckReport m_report;
    Findings m_findings;
    StreamTally m_tally;
    IndexCheck m_index;

    HeaderFacts m_header;
    // The chunk being walked; Run replaces it for each one in the chain.
    std::optional<DataFacts> m_data;
    realmedia::StreamSet m_realVideo;
    // Of each RealVideo stream with packets: how many, how many hold a frame that carries a
    // slice table, and where the first of them is.
    struct Carried {
        std::uint64_t packets = 0;
        std::uint64_t carrying = 0;
        std::uint64_t first = 0;
    };
    std::map<std::int16_t, Carried> m_carried;

    std::int64_t m_found = 0;
    std::int64_t m_foundBefore = 0; // in the DATA chunks walked before the one being walked
    std::int32_t m_maxTimestamp = 0;
    std::int32_t m_lastTimestamp = 0;
    // Never cleared once set, so damage in one chunk also affects index matching in the chunks
    // after it.
    bool m_damaged = false;
    std::optional<Gap> m_gap; // a damaged range that no packet has followed yet
    std::int64_t m_damageRanges = 0;
    std::uint64_t m_damageBytes = 0;
    std::uint64_t m_packetsEnd = 0;
    realmedia::PacketScan::Ended m_stop = realmedia::PacketScan::Ended::FileEnd;
    // Not owned and may be null, like the stop flag below; both must outlive the check.
    PacketVisitor* m_visitor;
    const std::atomic<int>* m_stopFlag;
};

} // namespace

// Builds a new Checker for each call, so nothing carries over between files. An interruption
// reaches the caller as realmedia::Error.
CheckReport CheckFile(const realmedia::Input& input, PacketVisitor* visitor,
                      const std::atomic<int>* stop) {
    return Checker(input, visitor, stop).Run();
}

std::string PlaysText(const CheckReport& report) {
    if (report.packetsFound == 0) {
        return "nothing plays";
    }
    std::string text =
        report.playsToEnd ? "plays to the end" : "playable to " + Clock(report.playableMs);
    if (report.gapCount == 0) {
        return text;
    }
    const auto count = static_cast<std::uint64_t>(report.gapCount);
    text += report.playsToEnd ? " with " : ", with ";
    text += Plural(count, "gap", "gaps") + " of " +
            realmedia::DoubleText(static_cast<double>(report.gapMs) / 1000.0, ".") + " s";
    text += count == 1 ? " at " : " in all, at ";
    // Where: the first few.
    constexpr std::size_t kTold = 5;
    const std::size_t told = std::min(report.gaps.size(), kTold);
    for (std::size_t k = 0; k < told; ++k) {
        if (k > 0) {
            // The word "and" goes before the last time only when every gap is told: three gaps
            // read "A, B and C", while seven read "A, B, C, D, E and 2 more" if at least five are
            // in the list.
            text += k + 1 == told && count == told ? " and " : ", ";
        }
        text += Clock(report.gaps[k].fromMs);
    }
    if (count > told) {
        text += " and " + Num(count - told) + " more";
    }
    return text;
}

// The larger of the fixed tolerance and the share: 30,000 ms gives 2000, 100,000 ms gives 5000.
// Zero or a negative duration also gives 2000.
std::int64_t DurationToleranceMs(std::int64_t announcedMs) {
    return std::max(kDurationToleranceMs, announcedMs / kDurationTolerancePart);
}

} // namespace integrity
