// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "remux/MatroskaWriter.h"

#include "realmedia/Records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which Matroska track each RealMedia stream (and each substream of a multi-rate one) becomes,
// read from the type-specific data of its MDPR chunk.
namespace remux {

// The RealAudio header of versions 3, 4 and 5 (".ra" 0xFD, the version, ...), as decoders read
// it. Numbers are big-endian.
struct RealAudioHeader {
    std::uint16_t version = 0;
    std::string codec;       // the four letters as stored: "cook", "dnet", "28_8", "lpcJ", ...
    std::string interleaver; // "genr", "Int4", "sipr", "vbrs", ...
    std::uint16_t flavour = 0;
    std::uint32_t codedFrameSize = 0;
    std::uint16_t subPacketH = 0; // the packets of one interleaving block
    std::uint16_t frameSize = 0;  // the bytes of each of them
    std::uint16_t subPacketSize = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t sampleSize = 0;
    std::uint16_t channels = 0;
    std::string codecData;   // the codec's own data after its 32-bit length (cook, atrc, sipr, aac)
    std::string versionFive; // the header in the version 5 layout, for CodecPrivate
};

// nullopt when the block is no RealAudio header or ends before its fixed fields.
std::optional<RealAudioHeader> ReadRealAudioHeader(std::string_view block);

// How a track's frames are made of the stream's packets.
enum class Carry {
    VideoFrames, // RealVideo frames assembled whole, slice table first
    Packets,     // each packet's payload is a block
    Interleaved, // blocks of subPacketH packets, each a block, kept only when whole
    SwappedAc3,  // each payload with the bytes of every 16-bit word swapped back
    AacFrames,   // the AAC frames of each packet, each a block
};

struct TrackPlan {
    TrackFields fields;
    std::int16_t stream = 0;
    // The substream of a multi-rate stream (its place in the MLTI table); none for a stream of
    // its own.
    std::optional<std::size_t> substream;
    Carry carry = Carry::Packets;
    std::uint32_t groupPackets = 1; // Interleaved: packets per block of interleaving
    std::uint32_t aacSamplesPerFrame = 1024;
    // The streams (or substreams) of one multi-rate group share a group number; its size, this
    // one's place in it from 1 and its rate name the track.
    std::size_t group = 0;
    std::size_t groupSize = 1;
    std::size_t groupPlace = 1;
    std::uint32_t bitsPerSecond = 0;
};

// A stream the copy does not carry as a track, and why: "stream 2 (logical-fileinfo): its
// properties are tags".
struct LeftOut {
    std::int16_t stream = 0;
    std::string why;
};

// The most streams listed as left out; the rest are counted.
inline constexpr std::size_t kListedLeftOut = 1000;

struct TrackPlans {
    std::vector<TrackPlan> tracks;
    std::vector<LeftOut> leftOut; // the first kListedLeftOut
    std::size_t leftOutTotal = 0;
    std::vector<Tag> tags;                  // what the logical-fileinfo stream says
    std::vector<std::int16_t> eventStreams; // whose events become tags
    // Whether the rates of a multi-rate stream's substreams have to be measured (the MLTI table
    // does not give them): then SetSubstreamRates before NameTracks.
    bool needsRates = false;
};

// One event of an event stream ("application/x-pn-realevent"): from start to end (ms), a URL
// to show, or another text.
struct StreamEvent {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::uint16_t type = 0; // kUrlEvent for a URL
    std::string text;       // as stored
};

inline constexpr std::uint16_t kUrlEvent = 0x20;

// The events of one packet of an event stream. Each is a 16-bit number, the start and the end
// in tenths of a second (32 bits each), a 16-bit length of what follows, then the event's
// 16-bit type and its text; all big-endian. The events before one that does not fit are kept.
std::vector<StreamEvent> ReadEvents(std::span<const std::uint8_t> payload);

// The most tracks a copy has: track numbers stay one byte in every block, and no player offers
// a choice among more. The streams and substreams past them are left out, and listed.
inline constexpr std::size_t kMostTracks = 126;

// The tracks of the streams, in MDPR order, substreams in table order. Names and default flags
// are set by NameTracks.
TrackPlans PlanTracks(const std::vector<realmedia::MdprHeader>& streams);

// The measured rate (bits per second) of each substream of a multi-rate stream.
void SetSubstreamRate(TrackPlans& plans, std::int16_t stream, std::size_t substream,
                      std::uint32_t bitsPerSecond);

// Each member of a multi-rate group is named by its place and rate ("1 of 3, 450 kbit/s"), and
// the highest rate of each group is the default track. best: only that one is kept.
void NameTracks(TrackPlans& plans, bool best);

} // namespace remux
