// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/HeaderWalk.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/Checked.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"
#include "realmedia/DataChain.h"
#include "realmedia/Error.h"
#include "realmedia/HeaderReport.h"
#include "realmedia/ReadHeader.h"

#include <algorithm>
#include <array>

namespace integrity {

namespace {

using realmedia::ChunkName;
using realmedia::kContId;
using realmedia::kDataId;
using realmedia::kMdprId;
using realmedia::kPropId;

// The header as the text report and the windows read it: its chunks field by field, then its
// lines. failure is what stops them, failedAt where: the cursor for a field that cannot be read,
// else the chunk whose lines cannot be made.
struct ReportReading {
    // Empty when the chunks themselves could not be read. It stays set when just their lines
    // failed, so a failure text does not mean that there are no chunks.
    std::optional<realmedia::HeaderChunks> chunks;
    std::string failure;
    std::uint64_t failedAt = 0;
};

ReportReading ReadAsTheReport(realmedia::FileReader& file) {
    ReportReading reading;
    // Declared outside the try, so that the handler can still ask where the reading stopped.
    realmedia::ByteCursor in(file);
    try {
        reading.chunks = realmedia::ReadHeaderChunks(in);
    } catch (const realmedia::Error& e) {
        reading.failure = e.what();
        reading.failedAt = in.Position();
        return reading;
    }
    const realmedia::HeaderChunks& chunks = *reading.chunks;
    // The lines of the general part, then those of each stream in turn: the first part that
    // fails names where.
    const std::int16_t shown = std::clamp<std::int16_t>(chunks.prop.numStreams, 0, 3);
    // Each round builds the report with one stream more, so a failure at k belongs to stream k,
    // the ones before it having passed. With two streams and a bad second one, rounds 0 and 1 pass
    // and round 2 names slotAt[1].
    for (std::int16_t k = 0; k <= shown; ++k) {
        // A fresh copy each round: numStreams is changed in it and BuildHeaderReport takes it by
        // move, while chunks must stay intact for the next round and for the caller.
        realmedia::HeaderChunks part = chunks;
        part.prop.numStreams = k;
        try {
            // The results are dropped; what counts is whether making them throws. FillScanParams
            // has to come first, as part is moved from afterwards.
            realmedia::ScanParams params;
            realmedia::FillScanParams(part, params);
            realmedia::BuildHeaderReport(std::move(part), "", realmedia::ReportSettings{});
        } catch (const realmedia::Error& e) {
            reading.failure = e.what();
            reading.failedAt =
                k == 0 ? chunks.propAt : chunks.slotAt[static_cast<std::size_t>(k - 1)];
            return reading;
        }
    }
    return reading;
}

// The chunks that follow PROP, as far as the field-by-field header reading can reach: a CONT
// chunk and up to three MDPR chunks, in either order, and one chunk that stops it.
class Layout {
public:
    // Takes the chunks in file order. Just the first six are kept for tracing the reading, but the
    // counts and flags below cover all that are passed in.
    void Chunk(const realmedia::ChunkHead& chunk) {
        if (m_held < m_first.size()) {
            m_first[m_held++] = chunk;
        }
        if (chunk.id == kMdprId) {
            ++m_mdprCount;
            // Marks the first MDPR chunk that comes after a gap in the row: in MDPR, CONT, MDPR it
            // is the third chunk, in CONT, MDPR, MDPR there is none. The test needs m_lastWasMdpr
            // as the previous chunk left it, so that flag is updated last.
            if (m_mdprCount > 1 && !m_lastWasMdpr && !m_apart) {
                m_apart = chunk.offset;
            }
        } else if (chunk.id == kContId) {
            m_cont = true;
        }
        m_lastWasMdpr = chunk.id == kMdprId;
    }

    // Adds header-layout when the header reading of the report and the windows shows less than
    // the chunks hold, or shows one for another. The cause comes from the chunks met; what the
    // reading shows comes from the reading itself.
    void Report(realmedia::FileReader& file, const realmedia::PropHeader& prop,
                Findings& findings) const {
        // The announced count is signed and comes from the file; the clamp keeps it within the
        // three slots that the reading has.
        const std::int64_t wanted = std::clamp<std::int64_t>(prop.numStreams, 0, 3);
        // The reading takes two chunks in turn: a CONT chunk, or an MDPR group of `wanted`
        // chunks read one after the other. Any other chunk only has its identifier passed over,
        // and what follows is not read in step with the chunks any more.
        const realmedia::ChunkHead* stop = nullptr;    // a chunk that ends the reading
        const realmedia::ChunkHead* misread = nullptr; // a chunk read as an MDPR chunk
        std::size_t p = 0;
        // Follows the reading over the held chunks. With wanted 2 and the chunks MDPR, CONT, MDPR,
        // the first pass accepts chunk 0 and then meets CONT where an MDPR is due, so misread is
        // the CONT chunk. With wanted 0 an MDPR chunk moves p nowhere, and the limit of two passes
        // ends the loop.
        for (int pass = 0; pass < 2 && p < m_held && !stop && !misread; ++pass) {
            const realmedia::ChunkHead& c = m_first[p];
            if (c.id == kContId) {
                ++p;
            } else if (c.id == kMdprId) {
                for (std::int64_t k = 0; k < wanted && p < m_held && !misread; ++k, ++p) {
                    misread = m_first[p].id != kMdprId ? &m_first[p] : nullptr;
                }
            } else {
                stop = &c;
            }
        }
        const ReportReading reading = ReadAsTheReport(file);
        // Reported apart from the layout: the same file can get this error and a header-layout
        // finding that explains its cause.
        if (!reading.failure.empty()) {
            findings.Add(Code::HeaderUnreadable, reading.failedAt,
                         "the text report and the windows cannot show this file: they fail "
                         "with \"" +
                             reading.failure + "\" at offset " + Num(reading.failedAt));
        }
        const std::string shown = Shown(reading, wanted);
        // From here on at most one header-layout finding is made, the most specific cause first. A
        // stopping chunk counts as a cause just when the reading really shows something else than
        // the chunks hold.
        if (stop && !shown.empty()) {
            findings.Add(Code::HeaderLayout, stop->offset,
                         "a " + ChunkName(stop->id) + " chunk at offset " + Num(stop->offset) +
                             " comes between PROP and the CONT and MDPR chunks" + shown);
        } else if (m_apart) {
            // Made even when shown is empty. With one stream announced and MDPR, CONT, MDPR in the
            // file, a reading that shows one stream matches the announced count, yet the second
            // MDPR chunk is not shown.
            findings.Add(Code::HeaderLayout, *m_apart,
                         "the MDPR chunks are not in a row: the one at offset " + Num(*m_apart) +
                             " follows another chunk" +
                             (misread ? " and the " + ChunkName(misread->id) + " chunk at offset " +
                                            Num(misread->offset) + " is read as an MDPR chunk"
                                      : std::string()) +
                             (shown.empty() ? ": the text report and the windows show the first "
                                              "row only"
                                            : shown));
        } else if (!shown.empty() && m_mdprCount > wanted) {
            // With one stream announced and MDPR, MDPR, CONT in the file, both turns of the
            // reading go to MDPR chunks and the CONT chunk is never reached.
            findings.Add(
                Code::HeaderLayout, std::nullopt,
                "the MDPR chunks come first, " + Num(static_cast<std::uint64_t>(m_mdprCount)) +
                    " of them, more than the " + Num(static_cast<std::uint64_t>(wanted)) +
                    " that the header reading takes before it looks for the CONT chunk" + shown);
        } else if (!shown.empty() && prop.numStreams > m_mdprCount) {
            // numStreams is above a count that is at least 0 here, so the cast to unsigned cannot
            // turn a negative number into a huge one.
            findings.Add(
                Code::HeaderLayout, std::nullopt,
                "the properties chunk announces " +
                    Plural(static_cast<std::uint64_t>(prop.numStreams), "stream", "streams") +
                    ", but " +
                    Plural(static_cast<std::uint64_t>(m_mdprCount), "MDPR chunk follows",
                           "MDPR chunks follow") +
                    " it" + shown);
        } else if (!shown.empty()) {
            // The order and number of the chunks explain nothing at this point, which leaves their
            // contents as the cause.
            findings.Add(Code::HeaderLayout, std::nullopt,
                         "the header chunks' fields do not fit their sizes" + shown);
        } else if (m_mdprCount > 3) {
            // Reached with nothing misread and no gap in the row, so the milder severity is
            // passed: more than three streams is a limit of the display, not a fault of the file.
            findings.Add(Code::HeaderLayout, Severity::Info, std::nullopt,
                         Num(static_cast<std::uint64_t>(m_mdprCount)) +
                             " MDPR chunks declare streams: the text report and the windows show "
                             "the first three");
        }
    }

private:
    // What the field-by-field reading shows that the chunks do not hold, as ": the text report
    // and the windows ..."; empty when it shows what they hold.
    std::string Shown(const ReportReading& reading, std::int64_t wanted) const {
        // Without chunks there is nothing to compare, so the failure itself is the text. A failure
        // in making the lines does not end here: the chunks are then still compared.
        if (!reading.chunks) {
            return ": the text report and the windows fail with \"" + reading.failure + "\"";
        }
        const realmedia::HeaderChunks& chunks = *reading.chunks;
        // A file without a CONT chunk loses nothing; the description is lost just when the walk
        // met one and the reading did not.
        const bool contLost = m_cont && chunks.cont.objectId != kContId;
        std::int64_t streams = 0;
        std::int64_t others = 0; // slots read from a chunk that is not an MDPR chunk
        for (std::int64_t k = 0; k < wanted; ++k) {
            const bool mdpr = chunks.slots[static_cast<std::size_t>(k)].objectId == kMdprId;
            streams += mdpr ? 1 : 0;
            // An identifier of 0 counts neither as a stream nor as another chunk. The index stays
            // in range because wanted is at most 3.
            others += mdpr || chunks.slots[static_cast<std::size_t>(k)].objectId == 0 ? 0 : 1;
        }
        // Measured against the chunks that exist: with 3 announced, 2 MDPR chunks and 2 streams
        // read, none is lost. The one too many in the announcement is for Report to name.
        const bool streamsLost = streams < std::min(wanted, m_mdprCount);
        std::string what;
        if (contLost) {
            what = "no content description";
        }
        if (streamsLost) {
            what += what.empty() ? "" : " and ";
            what += streams == 0 ? std::string("no streams")
                                 : "only " + Num(static_cast<std::uint64_t>(streams)) + " of the " +
                                       Num(static_cast<std::uint64_t>(m_mdprCount)) + " streams";
        }
        if (others > 0) {
            what += what.empty() ? "" : ", and ";
            what += Plural(static_cast<std::uint64_t>(others), "stream", "streams") +
                    " read from another chunk";
        }
        // The parts are joined in the order above, for example "no content description and only 1
        // of the 2 streams". An empty result tells Report that the reading agrees with the chunks.
        return what.empty() ? what : ": the text report and the windows show " + what;
    }

    // Two passes over a CONT chunk, three MDPR chunks and one more reach at most five chunks.
    std::array<realmedia::ChunkHead, 6> m_first{};
    std::size_t m_held = 0;
    std::int64_t m_mdprCount = 0;
    bool m_cont = false;
    // WalkHeader does not pass PROP chunks on, so a second PROP between two MDPR chunks does not
    // break their row.
    bool m_lastWasMdpr = false;
    std::optional<std::uint64_t> m_apart; // an MDPR chunk after the first row
};

// The properties chunk's data offset, when a DATA chunk is there.
std::optional<std::uint64_t> KnownData(realmedia::FileReader& file,
                                       const realmedia::PropHeader& prop) {
    // Taken as unsigned by its bits, so an offset with the top bit set stays usable: 0x80000000 is
    // 2147483648, not a negative number.
    const auto offset = realmedia::SameBits<std::uint32_t>(prop.dataOffset);
    // The offset is believed just when a DATA identifier stands there; a wrong one would otherwise
    // end the header walk at the wrong place.
    return offset != 0 && realmedia::IdentifierAt(file, offset) == kDataId
               ? std::optional<std::uint64_t>(offset)
               : std::nullopt;
}

void Declare(realmedia::FileReader& file, std::uint64_t at, StreamTally& tally, Repeat& again,
             Findings& findings) {
    realmedia::ByteCursor in(file, at);
    const realmedia::MdprHead mdpr = realmedia::ReadMdprHead(in);
    // The tally decides whether the stream number is new. Repeats go through a Repeat because a
    // file can hold any number of them.
    if (tally.Declare(mdpr) == StreamTally::Declared::Again) {
        findings.Add(again, at,
                     "a second MDPR chunk for stream " + Num(mdpr.stream) +
                         "; the first one counts");
    }
}

} // namespace

Signature CheckSignature(realmedia::FileReader& file, Findings& findings) {
    if (realmedia::IdentifierAt(file, 0) == realmedia::kRmfId) {
        return Signature::Rmf;
    }
    std::uint8_t b[4] = {};
    const std::size_t got = file.ReadAt(0, b, 4);
    // The length is tested first, so a file of under four bytes is never taken for raw audio. No
    // finding is made for raw audio here; the return value alone tells the caller.
    if (got == 4 && b[0] == '.' && b[1] == 'r' && b[2] == 'a' && b[3] == 0xFD) {
        return Signature::RawAudio;
    }
    if (file.Size() == 0) {
        findings.Add(Code::NotRealmedia, 0, "the file is empty");
    } else {
        findings.Add(Code::NotRealmedia, 0,
                     "the file does not begin with \".RMF\": it is not a RealMedia file");
    }
    return Signature::Other;
}

// Goes from chunk to chunk until DATA, the end of the file or a size it cannot follow, noting the
// first PROP, declaring streams in the tally and feeding Layout. Every way out of the loop is a
// break, so the summary and the layout report after it are reached whichever way the walk ends.
HeaderFacts WalkHeader(realmedia::FileReader& file, StreamTally& tally, Findings& findings) {
    HeaderFacts facts;
    const std::uint64_t size = file.Size();
    realmedia::ChunkWalk walk(file);
    std::optional<std::uint64_t> knownData;
    Repeat again{Code::ChunkSize};
    Layout layout;
    while (true) {
        // Taken before Next, so that the messages can name the chunk's start even when Next gives
        // no chunk.
        const std::uint64_t at = walk.At();
        // Landing exactly on the DATA chunk ends the walk without a finding; landing beyond it
        // means that some size was too large. dataFoundAt stays empty here, and FindData goes by
        // the offset in PROP instead.
        if (knownData && at >= *knownData) {
            // A chunk size that skipped the DATA chunk; it is there all the same.
            if (at > *knownData) {
                findings.Add(Code::ChunkSize, *knownData,
                             "the header chunks' sizes run past the DATA chunk at offset " +
                                 Num(*knownData) + ", to offset " + Num(at));
            }
            break;
        }
        const std::optional<realmedia::ChunkHead> chunk = walk.Next();
        if (!chunk) {
            // When the file ends between two chunks no finding is made here; FindData reports what
            // is then absent.
            if (walk.Ended() == realmedia::ChunkWalk::End::CutHead) {
                findings.Add(Code::HeaderTruncated, at,
                             "the file ends inside the head of a chunk at offset " + Num(at) +
                                 ": " + Num(size - at) + " of its 10 bytes are present");
                facts.cut = true;
            }
            break;
        }
        const std::uint32_t id = chunk->id;
        const std::uint64_t chunkSize = chunk->size;
        // Tested before the size checks, as the size of the DATA chunk is judged in FindData.
        if (id == kDataId) {
            facts.dataFoundAt = at;
            break;
        }
        // facts.prop is still empty when the first PROP comes by, so Layout gets just what follows
        // it.
        if (facts.prop && id != kPropId) {
            layout.Chunk(*chunk);
        }
        // Such a size cannot lead to the next chunk: with 0 the walk would stay where it is. The
        // chunk's fields are not read either.
        if (chunkSize < realmedia::kChunkHeadBytes) {
            findings.Add(Code::ChunkSize, at,
                         "the " + ChunkName(id) + " chunk at offset " + Num(at) + " has size " +
                             Num(chunkSize) +
                             ", less than a chunk head; the chunk walk stops there");
            break;
        }
        // The test at the top of the loop ensures that at is below *knownData, so the subtraction
        // cannot wrap. With DATA at 500 and a chunk at 400, size 100 fits exactly and size 150
        // runs into it. This case goes before the cut test: a wrong size is no sign of a short
        // file while the DATA chunk is there.
        const bool intoData = knownData && chunkSize > *knownData - at;
        if (intoData) {
            findings.Add(Code::ChunkSize, at,
                         "the " + ChunkName(id) + " chunk at offset " + Num(at) + " has size " +
                             Num(chunkSize) + ", which runs into the DATA chunk at offset " +
                             Num(*knownData));
        } else if (walk.Cut(*chunk)) {
            findings.Add(Code::HeaderTruncated, at,
                         "the file ends inside the " + ChunkName(id) + " chunk at offset " +
                             Num(at) + ": " + Num(size - at) + " of its " +
                             Plural(chunkSize, "byte", "bytes") + " are present");
            facts.cut = true;
            // The fields that are there still count.
        }
        // The first PROP counts and later ones are passed over. Its own size was checked before
        // knownData was set, so an oversized PROP is caught at the top of the next round.
        if (id == kPropId && !facts.prop) {
            realmedia::ByteCursor in(file, at);
            facts.prop = realmedia::ReadProp(in);
            knownData = KnownData(file, *facts.prop);
        } else if (id == kMdprId) {
            Declare(file, at, tally, again, findings);
        }
        // Left until the fields have been read, so that a cut PROP or MDPR chunk still gives what
        // it holds.
        if (facts.cut) {
            break;
        }
        if (intoData) {
            // The next round then finds at equal to *knownData and ends without a second finding.
            walk.Seek(*knownData);
        }
    }
    findings.Summarize(again, "more MDPR chunk for a stream declared before",
                       "more MDPR chunks for streams declared before");
    // A cut header already has its error, and the field-by-field reading would just fail over the
    // same missing bytes.
    if (facts.prop && !facts.cut) {
        layout.Report(file, *facts.prop, findings);
    }
    return facts;
}

// Picks the DATA chunk, reads its head and follows the chain. It returns nullopt when there is no
// DATA chunk or its head is cut. declared is left untouched when neither PROP nor DATA is found,
// so the caller must give it a value first.
std::optional<DataFacts> FindData(realmedia::FileReader& file, const HeaderFacts& header,
                                  const StreamTally& tally, Findings& findings,
                                  std::int64_t& declared) {
    const std::optional<realmedia::PropHeader>& prop = header.prop;
    // Silent for a cut header: the PROP chunk may have been in the part that is gone, and
    // header-truncated already tells of that.
    const auto propMissing = [&] {
        if (!header.cut) {
            findings.Add(Code::PropertiesMissing, std::nullopt,
                         "no properties chunk (PROP) before the DATA chunk");
        }
    };
    DataFacts data;
    const auto dataOffset = prop ? realmedia::SameBits<std::uint32_t>(prop->dataOffset) : 0u;
    // The offset in PROP wins when a DATA chunk stands there, even if the header walk stopped
    // elsewhere. The chunk met by the walk is the fallback, and a data-offset finding is made just
    // when there is a PROP to contradict.
    if (prop && dataOffset != 0 && realmedia::IdentifierAt(file, dataOffset) == kDataId) {
        data.at = dataOffset;
    } else if (header.dataFoundAt) {
        data.at = *header.dataFoundAt;
        if (prop) {
            findings.Add(Code::DataOffset, data.at,
                         "the properties chunk puts the DATA chunk at offset " + Num(dataOffset) +
                             ", but it follows the header chunks at offset " + Num(data.at));
        }
    } else {
        if (prop) {
            declared = realmedia::SameBits<std::uint32_t>(prop->numPackets);
        }
        if (!header.cut) {
            if (prop) {
                // The offset may lie past the end of the file; Findings then drops it, and the
                // message still names it.
                findings.Add(Code::DataMissing, dataOffset,
                             "no DATA chunk at offset " + Num(dataOffset) +
                                 ", where the properties chunk puts it, nor after the header "
                                 "chunks: the file holds no media");
            } else {
                findings.Add(Code::DataMissing, std::nullopt,
                             "no DATA chunk after the header chunks: the file holds no media");
            }
        }
        if (!prop) {
            propMissing();
        }
        return std::nullopt;
    }
    if (!prop) {
        propMissing();
    }
    if (!tally.AnyDeclared()) {
        findings.Add(Code::StreamsMissing, std::nullopt,
                     "no MDPR chunk declares a stream; the packets' stream numbers are not "
                     "checked");
    }

    realmedia::ByteCursor in(file, data.at);
    const realmedia::DataHead head = realmedia::ReadDataHead(in);
    // The fields of head count just when the whole head was there. Otherwise the number of packets
    // announced has to come from PROP, or is 0 without one.
    if (!in.Whole()) {
        declared = prop ? realmedia::SameBits<std::uint32_t>(prop->numPackets) : 0;
        findings.Add(Code::Truncated, data.at,
                     "the file ends inside the head of the DATA chunk at offset " + Num(data.at) +
                         ": none of the " +
                         Plural(static_cast<std::uint64_t>(declared), "packet", "packets") +
                         " announced is present");
        return std::nullopt;
    }
    data.packetCount = head.packetCount;
    // Summed in 64 bits, so that the counts of several chunks together do not wrap at 32.
    std::uint64_t chained = data.packetCount;
    const realmedia::DataChain chain = realmedia::ReadDataChain(file, data.at);
    // Starts at 1, as the first chunk of the chain is the one whose head was read above.
    for (std::size_t k = 1; k < chain.chunks.size(); ++k) {
        const realmedia::DataHead& next = chain.chunks[k];
        DataFacts more;
        more.at = next.chunk.offset;
        more.packetCount = next.packetCount;
        more.end = realmedia::PacketsEnd(next, file.Size());
        more.sizeSound = next.chunk.size >= realmedia::kDataHeadBytes;
        chained += next.packetCount;
        data.further.push_back(more);
    }
    declared = static_cast<std::int64_t>(chained);
    // PROP is held against the whole chain: 300 announced fits two chunks of 200 and 100, while
    // 200 gives a finding that names 2 chained DATA chunks and 300.
    if (prop && realmedia::SameBits<std::uint32_t>(prop->numPackets) != chained) {
        findings.Add(
            Code::PacketCount, data.at,
            "the properties chunk announces " +
                Plural(realmedia::SameBits<std::uint32_t>(prop->numPackets), "packet", "packets") +
                (data.further.empty() ? ", the DATA chunk " + Num(chained)
                                      : ", the " + Num(data.further.size() + 1) +
                                            " chained DATA chunks " + Num(chained)));
    }
    if (head.chunk.size < realmedia::kDataHeadBytes) {
        findings.Add(Code::DataSize, data.at,
                     "the DATA chunk's size is " + Num(head.chunk.size) +
                         ", less than its own head; packets are taken while their heads are "
                         "sound");
        // With no usable size the end of the file is the only bound left, and sizeSound tells the
        // caller that end was not taken from the chunk.
        data.end = file.Size();
        data.sizeSound = false;
    } else {
        // Not clamped to the file: when packets are missing at the end, this lies past the file's
        // size.
        data.end = data.at + head.chunk.size;
    }
    // The chunks gathered before the broken link stay in the result. A link equal to its own
    // chunk's offset counts as pointing back: from 1000 to 1000 would go round for ever.
    if (chain.brokenAt) {
        findings.Add(Code::DataNext, chain.brokenFrom,
                     "the next-chunk offset " + Num(*chain.brokenAt) +
                         " of the DATA chunk at offset " + Num(chain.brokenFrom) +
                         (*chain.brokenAt <= chain.brokenFrom
                              ? " points back; the chain ends there"
                              : " points at no DATA chunk; the chain ends there"));
    }
    return data;
}

} // namespace integrity
