// SPDX-License-Identifier: GPL-3.0-or-later
#include "integrity/StreamTally.h"

#include "realmedia/Checked.h"

#include <algorithm>

namespace integrity {

namespace {

// Checks each stream's packets against the limits its MDPR chunk announces and turns the result
// into findings. Declare has to run before the packets, because Count learns streams from packets
// only while nothing is declared. Count then updates the stream's StreamState packet by packet and
// passes each bitrate window that fills up to Closed. Finish comes last: it may rate one window
// still open, then builds the texts from the counters and first-occurrence fields kept in the
// state.
constexpr double kBitrateTolerance = 1.25;

} // namespace

StreamTally::Declared StreamTally::Declare(const realmedia::MdprHead& mdpr) {
    const auto stream = realmedia::SameBits<std::int16_t>(mdpr.stream);
    if (IsDeclared(stream)) {
        return Declared::Again;
    }
    m_declared.set(mdpr.stream);
    ++m_declaredCount;
    // The stream is already marked as declared at this point, so with 256 states held a 257th
    // stream gets no figures, yet IsDeclared answers true for it and a second chunk for it still
    // gives Again.
    if (m_streams.Size() >= kHeldStreams) {
        return Declared::NotHeld;
    }
    StreamState& s = m_streams.Add(stream);
    s.number = stream;
    // Both fields are unsigned 32-bit numbers: every value, 2^31 and above too, is a maximum.
    s.maxBitRate = mdpr.maxBitRate;
    s.maxPacketSize = mdpr.maxPacketSize;
    // A maximum of 0 leaves windows empty, which is what makes Count and Finish skip the bitrate
    // for this stream. A stream learnt from packets has none either.
    if (s.maxBitRate > 0) {
        s.windows.emplace(kBitrateWindowMs);
    }
    return Declared::Held;
}

StreamState* StreamTally::Count(const realmedia::PacketHead& head, bool& learnt) {
    learnt = false;
    StreamState* found = m_streams.Find(head.stream);
    if (found == nullptr) {
        // A single declaration, even one that was not held, ends learning: packets of an
        // undeclared stream then get nullptr instead of a new state.
        if (m_declaredCount > 0 || m_streams.Size() >= kHeldStreams) {
            return nullptr;
        }
        // Without MDPR chunks the stream is learnt from its packets.
        found = &m_streams.Add(head.stream);
        found->number = head.stream;
        learnt = true;
    }
    StreamState& s = *found;
    // The comparison is with the packet just before, not with the highest timestamp so far: 0,
    // 500, 300, 400 counts one step back, since lastTimestamp drops to 300. Equal timestamps do
    // not count. seen keeps a negative first timestamp from being compared with the initial 0.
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
    const auto payload =
        static_cast<std::int64_t>(head.length - realmedia::PacketHeadBytes(head.objectVersion));
    // Without an announced maximum nothing is oversize. A payload of exactly the maximum passes.
    if (s.maxPacketSize > 0 && payload > s.maxPacketSize) {
        if (s.oversize++ == 0) {
            s.firstOversize = head.offset;
        }
        s.largest = std::max(s.largest, payload);
    }
    if (s.windows) {
        // The windows count the whole packet with its head, unlike the payload compared above.
        if (const measure::Window* closed = s.windows->Add(head.timestamp, head.length)) {
            Closed(s, *closed, kBitrateWindowMs);
        }
    }
    return &s;
}

void StreamTally::Closed(StreamState& s, const measure::Window& window, std::int64_t lengthMs) {
    ++s.closedWindows;
    // Bytes over milliseconds become bits per second: 1,500,000 bytes in 10,000 ms give 1,200,000.
    // With a maximum of 1,000,000 the limit is 1,250,000, so that window is no burst. lengthMs is
    // at least 5,000 from both callers, so the division never meets 0.
    const auto bitRate = static_cast<std::int64_t>(window.bytes * 8 * 1000) / lengthMs;
    if (static_cast<double>(bitRate) > static_cast<double>(s.maxBitRate) * kBitrateTolerance) {
        if (s.burstWindows++ == 0) {
            s.firstBurstMs = window.startMs;
        }
        s.peakBitRate = std::max(s.peakBitRate, bitRate);
    }
}

void StreamTally::Finish(Findings& findings) {
    // Bursts and oversize packets share a code but have a Repeat each, so that Summarize can close
    // each kind with its own wording.
    Repeat backwards{Code::TimestampBackwards};
    Repeat bursts{Code::BitrateExceeded};
    Repeat oversize{Code::BitrateExceeded};
    for (StreamState& s : m_streams.States()) {
        // The last window is cut short, and interleaved audio sends its last packets ahead of
        // their time: it counts only when it is the stream's only window, lasting up to the
        // last timestamp, and at least half a window.
        if (s.windows && s.closedWindows == 0) {
            if (const measure::Window* open = s.windows->Open()) {
                // The lower bound keeps a few packets close together from looking like a high
                // rate: 1,000,000 bytes within 3,000 ms are divided by 5,000 ms, giving 1,600,000
                // bits/s rather than about 2,666,666.
                Closed(s, *open,
                       std::clamp<std::int64_t>(open->lastMs - open->startMs, kBitrateWindowMs / 2,
                                                kBitrateWindowMs));
            }
        }
        // The number is held signed, so its bits are read as unsigned for the text: -1 shows as
        // 65535.
        const std::string stream = "stream " + Num(realmedia::SameBits<std::uint16_t>(s.number));
        if (s.backwards > 0) {
            findings.Add(backwards, s.firstBackwards,
                         "the timestamps of " + stream + " go back " +
                             Plural(static_cast<std::uint64_t>(s.backwards), "time", "times") +
                             ", first at offset " + Num(s.firstBackwards) + " from " +
                             Clock(s.backwardsFrom) + " to " + Clock(s.backwardsTo));
        }
        if (s.burstWindows > 0) {
            findings.Add(bursts, std::nullopt,
                         stream + " rises more than 25 % above its maximum bitrate of " +
                             Num(static_cast<std::uint64_t>(s.maxBitRate)) + " bits/s in " +
                             Num(static_cast<std::uint64_t>(s.burstWindows)) + " of its " +
                             Num(kBitrateWindowMs / 1000) + "-second windows, first at " +
                             Clock(s.firstBurstMs) + ", up to " +
                             Num(static_cast<std::uint64_t>(s.peakBitRate)) + " bits/s");
        }
        if (s.oversize > 0) {
            findings.Add(oversize, s.firstOversize,
                         Plural(static_cast<std::uint64_t>(s.oversize), "packet", "packets") +
                             " of " + stream + (s.oversize == 1 ? " carries" : " carry") +
                             " more than its maximum packet size of " +
                             Num(static_cast<std::uint64_t>(s.maxPacketSize)) + " bytes, up to " +
                             Num(static_cast<std::uint64_t>(s.largest)) + "; the first at offset " +
                             Num(s.firstOversize));
        }
    }
    findings.Summarize(backwards, "more stream whose timestamps go back",
                       "more streams whose timestamps go back");
    findings.Summarize(bursts, "more stream that rises more than 25 % above its maximum bitrate",
                       "more streams that rise more than 25 % above their maximum bitrate");
    findings.Summarize(oversize, "more stream with packets above its maximum packet size",
                       "more streams with packets above their maximum packet size");
}

} // namespace integrity
