// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/Codes.h"

#include <array>

namespace integrity {

namespace {

// Keeps the finding codes in one compile-time table and answers lookups in it: by code through a
// direct index, by name through a linear search. The index works because each row stands at the
// numeric value of its code, which the static assertions prove at build time. The table is
// constant and lives as long as the program, so the spans, references and names handed out stay
// valid.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity I = Severity::Info;
// Empty optional: the code has no milder severity, only its own.
constexpr std::optional<Severity> kOnly;
constexpr bool kMends = true;
constexpr bool kStays = false;
constexpr std::int64_t kOnce = 0;
constexpr std::int64_t kTen = 10;

// The array takes its size from the rows, so a new code needs its row here at the same place as in
// the enum.
constexpr std::array kTable = {
    CodeRow{Code::NotRealmedia, "not-realmedia", E, kOnly, kStays, kOnce},
    CodeRow{Code::HeaderTruncated, "header-truncated", E, kOnly, kStays, kOnce},
    CodeRow{Code::HeaderLayout, "header-layout", W, I, kStays, kOnce},
    CodeRow{Code::HeaderUnreadable, "header-unreadable", E, kOnly, kStays, kOnce},
    CodeRow{Code::ChunkSize, "chunk-size", W, kOnly, kStays, kTen},
    CodeRow{Code::PropertiesMissing, "properties-missing", E, kOnly, kStays, kOnce},
    CodeRow{Code::StreamsMissing, "streams-missing", W, kOnly, kStays, kOnce},
    CodeRow{Code::DataMissing, "data-missing", E, kOnly, kStays, kOnce},
    CodeRow{Code::DataOffset, "data-offset", W, kOnly, kStays, kOnce},
    CodeRow{Code::DataNext, "data-next", W, kOnly, kStays, kOnce},
    CodeRow{Code::Truncated, "truncated", E, kOnly, kMends, kOnce},
    CodeRow{Code::PacketCount, "packet-count", W, kOnly, kMends, kOnce},
    CodeRow{Code::DataSize, "data-size", W, I, kMends, kOnce},
    CodeRow{Code::BadPacket, "bad-packet", E, kOnly, kMends, 20},
    CodeRow{Code::TimestampBackwards, "timestamp-backwards", W, kOnly, kStays, kTen},
    CodeRow{Code::DurationMismatch, "duration-mismatch", W, kOnly, kStays, kOnce},
    CodeRow{Code::BitrateExceeded, "bitrate-exceeded", W, kOnly, kStays, kTen},
    CodeRow{Code::IndexMissing, "index-missing", W, kOnly, kMends, kTen},
    CodeRow{Code::IndexOffset, "index-offset", W, kOnly, kMends, kOnce},
    CodeRow{Code::IndexSize, "index-size", W, kOnly, kMends, kTen},
    CodeRow{Code::IndexEntry, "index-entry", W, kOnly, kMends, kTen},
    CodeRow{Code::Metadata, "metadata", W, kOnly, kStays, kOnce},
    CodeRow{Code::RawAudio, "raw-audio", I, kOnly, kStays, kOnce},
    CodeRow{Code::RawAudioHeader, "raw-audio-header", E, kOnly, kStays, kOnce},
    CodeRow{Code::RawAudioData, "raw-audio-data", E, kOnly, kStays, kOnce},
    CodeRow{Code::SliceTableInPayload, "slice-table-in-payload", E, kOnly, kStays, kTen},
    CodeRow{Code::DecodeError, "decode-error", E, kOnly, kStays, 20},
    CodeRow{Code::Concealed, "concealed", E, kOnly, kStays, 20},
    CodeRow{Code::NoDecoder, "no-decoder", W, kOnly, kStays, kTen},
};

// Each row at the place of its code, so that RowOf is an index.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        // With the HeaderLayout row (value 2) at place 1, 2 differs from 1 and the build stops.
        if (static_cast<std::size_t>(kTable[i].code) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InOrder(), "the rows follow the order of the codes");
// InOrder passes for a table that ends too early, since it looks only at the rows present. This
// ties the last row to the last code, so it must name whichever code ends the enum.
static_assert(kTable.back().code == Code::NoDecoder, "every code has its row");

} // namespace

std::span<const CodeRow> CodeTable() {
    return kTable;
}

const CodeRow& RowOf(Code code) {
    // No bounds check: code must be one of the enumerators. Code::Truncated is 10 and gives row
    // 10.
    return kTable[static_cast<std::size_t>(code)];
}

std::string_view CodeName(Code code) {
    return RowOf(code).name;
}

// The match is exact and case-sensitive; an unknown or empty name gives nullopt.
std::optional<Code> CodeNamed(std::string_view name) {
    for (const CodeRow& row : kTable) {
        if (row.name == name) {
            return row.code;
        }
    }
    return std::nullopt;
}

} // namespace integrity
