// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Findings.h"
#include "measure/StreamTable.h"
#include "measure/WindowAccumulator.h"
#include "realmedia/Chunks.h"
#include "realmedia/PacketHead.h"
#include "realmedia/PacketScan.h"

#include <cstdint>
#include <optional>

// What the check tallies per stream while it walks the packets: the streams the MDPR chunks
// declare, and for each of the first kHeldStreams streams its timestamps, packet sizes and
// bitrate windows, which become the per-stream findings at the end.
namespace integrity {

// Per-stream figures are held for this many streams; every stream number can be declared.
inline constexpr std::size_t kHeldStreams = 256;
inline constexpr std::int32_t kBitrateWindowMs = 10000;

struct StreamState {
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
    // The bitrate windows, when the MDPR chunk announces a maximum bitrate.
    std::optional<measure::WindowAccumulator> windows;
    std::int64_t closedWindows = 0;
    std::int64_t burstWindows = 0;
    std::int64_t firstBurstMs = 0;
    std::int64_t peakBitRate = 0;
    int indexChunk = -1; // the INDX chunk checked against this stream's packets, if any
};

class StreamTally {
public:
    enum class Declared { Held, NotHeld, Again };

    // An MDPR chunk. Again: its stream was declared before (the first one counts).
    Declared Declare(const realmedia::MdprHead& mdpr);
    bool AnyDeclared() const { return m_declaredCount > 0; }
    bool IsDeclared(std::int16_t stream) const {
        return m_declared.test(realmedia::SameBits<std::uint16_t>(stream));
    }

    const realmedia::StreamSet& DeclaredSet() const { return m_declared; }
    // The held state of stream, or nullptr.
    StreamState* Find(std::int16_t stream) { return m_streams.Find(stream); }

    // A sound packet. learnt is set when its stream was not held before and now is (a file
    // without MDPR chunks, whose streams are learnt from the packets). Returns the stream's
    // state, or nullptr when the stream is not held.
    StreamState* Count(const realmedia::PacketHead& head, bool& learnt);

    // Closes the bitrate windows and adds the per-stream findings.
    void Finish(Findings& findings);

    const std::vector<StreamState>& Streams() const { return m_streams.States(); }

private:
    void Closed(StreamState& s, const measure::Window& window, std::int64_t lengthMs);

    realmedia::StreamSet m_declared;
    std::size_t m_declaredCount = 0;
    measure::StreamTable<StreamState> m_streams;
};

} // namespace integrity
