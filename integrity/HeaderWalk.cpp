// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/HeaderWalk.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/Chunks.h"

#include <algorithm>
#include <array>

namespace integrity {

namespace {

using realmedia::ChunkName;
using realmedia::kContId;
using realmedia::kDataId;
using realmedia::kMdprId;
using realmedia::kPropId;

// The properties chunk's data offset, when a DATA chunk is there.
std::optional<std::uint64_t> KnownData(realmedia::FileReader& file,
                                       const realmedia::PropHeader& prop) {
    const auto offset = static_cast<std::uint32_t>(prop.dataOffset);
    return offset != 0 && realmedia::IdentifierAt(file, offset) == kDataId
               ? std::optional<std::uint64_t>(offset)
               : std::nullopt;
}

void Declare(realmedia::FileReader& file, std::uint64_t at, StreamTally& tally, Repeat& again,
             Findings& findings) {
    realmedia::ByteCursor in(file, at);
    const realmedia::MdprHead mdpr = realmedia::ReadMdprHead(in);
    if (tally.Declare(mdpr) == StreamTally::Declared::Again) {
        findings.Add(again, at,
                     "a second MDPR chunk for stream " + Num(mdpr.stream) +
                         "; the first one counts");
    }
}

} // namespace

bool CheckSignature(realmedia::FileReader& file, Findings& findings) {
    if (realmedia::IdentifierAt(file, 0) == realmedia::kRmfId) {
        return true;
    }
    std::uint8_t b[5] = {};
    const std::size_t got = file.ReadAt(0, b, 5);
    if (got >= 5 && b[0] == '.' && b[1] == 'r' && b[2] == 'a' && b[3] == 0xFD) {
        findings.Add("not-realmedia", Severity::Error, 0,
                     "a raw RealAudio file (\".ra\" and byte 0xFD), not a RealMedia file: it has "
                     "no chunks to check");
    } else if (file.Size() == 0) {
        findings.Add("not-realmedia", Severity::Error, 0, "the file is empty");
    } else {
        findings.Add("not-realmedia", Severity::Error, 0,
                     "the file does not begin with \".RMF\": it is not a RealMedia file");
    }
    return false;
}

HeaderFacts WalkHeader(realmedia::FileReader& file, StreamTally& tally, Findings& findings) {
    HeaderFacts facts;
    const std::uint64_t size = file.Size();
    realmedia::ChunkWalk walk(file);
    std::optional<std::uint64_t> knownData;
    Repeat again{"chunk-size", Severity::Warning};
    while (true) {
        const std::uint64_t at = walk.At();
        if (knownData && at >= *knownData) {
            // A chunk size that skipped the DATA chunk; it is there all the same.
            if (at > *knownData) {
                findings.Add("chunk-size", Severity::Warning, *knownData,
                             "the header chunks' sizes run past the DATA chunk at offset " +
                                 Num(*knownData) + ", to offset " + Num(at));
            }
            break;
        }
        const std::optional<realmedia::ChunkHead> chunk = walk.Next();
        if (!chunk) {
            if (walk.Ended() == realmedia::ChunkWalk::End::CutHead) {
                findings.Add("header-truncated", Severity::Error, at,
                             "the file ends inside the head of a chunk at offset " + Num(at) +
                                 ": " + Num(size - at) + " of its 10 bytes are present");
                facts.cut = true;
            }
            break;
        }
        const std::uint32_t id = chunk->id;
        const std::uint64_t chunkSize = chunk->size;
        if (id == kDataId) {
            facts.dataFoundAt = at;
            break;
        }
        if (chunkSize < realmedia::kChunkHeadBytes) {
            findings.Add("chunk-size", Severity::Warning, at,
                         "the " + ChunkName(id) + " chunk at offset " + Num(at) + " has size " +
                             Num(chunkSize) +
                             ", less than a chunk head; the chunk walk stops there");
            break;
        }
        const bool intoData = knownData && chunkSize > *knownData - at;
        if (intoData) {
            findings.Add("chunk-size", Severity::Warning, at,
                         "the " + ChunkName(id) + " chunk at offset " + Num(at) + " has size " +
                             Num(chunkSize) + ", which runs into the DATA chunk at offset " +
                             Num(*knownData));
        } else if (walk.Cut(*chunk)) {
            findings.Add("header-truncated", Severity::Error, at,
                         "the file ends inside the " + ChunkName(id) + " chunk at offset " +
                             Num(at) + ": " + Num(size - at) + " of its " +
                             Plural(chunkSize, "byte", "bytes") + " are present");
            facts.cut = true;
            // The fields that are there still count.
        }
        if (id == kPropId && !facts.prop) {
            realmedia::ByteCursor in(file, at);
            facts.prop = realmedia::ReadProp(in);
            knownData = KnownData(file, *facts.prop);
        } else if (id == kMdprId) {
            Declare(file, at, tally, again, findings);
        }
        if (facts.cut) {
            break;
        }
        if (intoData) {
            walk.Seek(*knownData);
        }
    }
    findings.Summarize(again, " more MDPR chunks for streams declared before");
    return facts;
}

std::optional<DataFacts> FindData(realmedia::FileReader& file, const HeaderFacts& header,
                                  const StreamTally& tally, Findings& findings,
                                  std::int64_t& declared) {
    const std::optional<realmedia::PropHeader>& prop = header.prop;
    const auto propMissing = [&] {
        if (!header.cut) {
            findings.Add("properties-missing", Severity::Error, std::nullopt,
                         "no properties chunk (PROP) before the DATA chunk");
        }
    };
    DataFacts data;
    const auto dataOffset = prop ? static_cast<std::uint32_t>(prop->dataOffset) : 0u;
    if (prop && dataOffset != 0 && realmedia::IdentifierAt(file, dataOffset) == kDataId) {
        data.at = dataOffset;
    } else if (header.dataFoundAt) {
        data.at = *header.dataFoundAt;
        if (prop) {
            findings.Add("data-offset", Severity::Warning, data.at,
                         "the properties chunk puts the DATA chunk at offset " + Num(dataOffset) +
                             ", but it follows the header chunks at offset " + Num(data.at));
        }
    } else {
        if (prop) {
            declared = static_cast<std::uint32_t>(prop->numPackets);
        }
        if (!header.cut) {
            if (prop) {
                findings.Add("data-missing", Severity::Error, dataOffset,
                             "no DATA chunk at offset " + Num(dataOffset) +
                                 ", where the properties chunk puts it, nor after the header "
                                 "chunks: the file holds no media");
            } else {
                findings.Add("data-missing", Severity::Error, std::nullopt,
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
        findings.Add("streams-missing", Severity::Warning, std::nullopt,
                     "no MDPR chunk declares a stream; the packets' stream numbers are not "
                     "checked");
    }

    realmedia::ByteCursor in(file, data.at);
    const realmedia::DataHead head = realmedia::ReadDataHead(in);
    if (!in.Whole()) {
        declared = prop ? static_cast<std::uint32_t>(prop->numPackets) : 0;
        findings.Add("truncated", Severity::Error, data.at,
                     "the file ends inside the head of the DATA chunk at offset " + Num(data.at) +
                         ": none of the " +
                         Plural(static_cast<std::uint64_t>(declared), "packet", "packets") +
                         " announced are present");
        return std::nullopt;
    }
    data.packetCount = head.packetCount;
    declared = static_cast<std::int64_t>(data.packetCount);
    if (prop && static_cast<std::uint32_t>(prop->numPackets) != data.packetCount) {
        findings.Add("packet-count", Severity::Warning, data.at,
                     "the properties chunk announces " +
                         Plural(static_cast<std::uint32_t>(prop->numPackets), "packet", "packets") +
                         ", the DATA chunk " + Num(data.packetCount));
    }
    if (head.chunk.size < realmedia::kDataHeadBytes) {
        findings.Add("data-size", Severity::Warning, data.at,
                     "the DATA chunk's size is " + Num(head.chunk.size) +
                         ", less than its own head; packets are taken while their heads are "
                         "sound");
        data.end = file.Size();
        data.sizeSound = false;
    } else {
        data.end = data.at + head.chunk.size;
    }
    if (const std::uint64_t next = head.nextData; next != 0) {
        if (realmedia::IdentifierAt(file, next) == kDataId) {
            findings.Add("data-next", Severity::Info, next,
                         "a further DATA chunk at offset " + Num(next) + " is not checked");
        } else {
            findings.Add("data-next", Severity::Warning, data.at,
                         "the DATA chunk's next-chunk offset " + Num(next) +
                             " points at no DATA chunk");
        }
    }
    return data;
}

} // namespace integrity
