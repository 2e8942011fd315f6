// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The finding codes of the check, one row each: its name, its severity, whether a repaired copy
// mends it, and how many findings of a kind that a file can repeat are listed before the rest
// are only counted. The check makes its findings from these rows, the repair decides from them
// what it mends, and docs/check.md lists the same rows (a test holds the two together).
namespace integrity {

enum class Severity { Info, Warning, Error };

enum class Code : std::uint8_t {
    NotRealmedia,
    HeaderTruncated,
    HeaderLayout,
    HeaderUnreadable,
    ChunkSize,
    PropertiesMissing,
    StreamsMissing,
    DataMissing,
    DataOffset,
    DataNext,
    Truncated,
    PacketCount,
    DataSize,
    BadPacket,
    TimestampBackwards,
    DurationMismatch,
    BitrateExceeded,
    IndexMissing,
    IndexOffset,
    IndexSize,
    IndexEntry,
    Metadata,
    RawAudio,
    RawAudioHeader,
    RawAudioData,
    SliceTableInPayload,
    DecodeError,
    Concealed,
    NoDecoder,
};

struct CodeRow {
    Code code;
    std::string_view name;          // stable: scripts rely on it ("truncated")
    Severity severity;              // the severity of its findings...
    std::optional<Severity> milder; // ... or this one, where its rule says so
    bool mended;                    // a repaired copy no longer has it
    std::int64_t listed;            // of a repeated kind, how many are listed; 0: never repeated
};

// Every code, in the order of docs/check.md.
std::span<const CodeRow> CodeTable();
const CodeRow& RowOf(Code code);
std::string_view CodeName(Code code);
// The code of that name, if there is one.
std::optional<Code> CodeNamed(std::string_view name);

} // namespace integrity
