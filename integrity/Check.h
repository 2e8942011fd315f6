// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Codes.h"
#include "realmedia/FileReader.h"
#include "realmedia/Input.h"
#include "realmedia/PacketHead.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Is a RealMedia file whole? One walk over its chunks and packet heads gives a verdict and the
// findings behind it. The codes and their rules are listed in docs/check.md.
namespace integrity {

enum class Verdict { Ok, Warnings, Damaged };

// "info", "warning", "error"; "ok", "warnings", "damaged".
std::string_view SeverityName(Severity severity);
std::string_view VerdictName(Verdict verdict);

struct Finding {
    Code code = Code::NotRealmedia; // its name (CodeName) is stable, e.g. "truncated"
    Severity severity = Severity::Info;
    std::optional<std::uint64_t> offset; // 0-based byte offset where it applies
    std::string message;                 // one line for people
};

// What a damaged range leaves out of playing: the time from the packet before it to the packet
// after it, by their timestamps (none when the one after lies earlier).
struct Gap {
    std::int64_t fromMs = 0;  // the timestamp of the last sound packet before (0 when none)
    std::int64_t toMs = 0;    // the timestamp of the first sound packet after, at least fromMs
    std::uint64_t offset = 0; // where the damaged range begins
};

struct CheckReport {
    Verdict verdict = Verdict::Ok; // damaged: an error; warnings: a warning; else ok
    std::vector<Finding> findings;
    std::int64_t packetsFound = 0;    // complete packets with a sound head
    std::int64_t packetsDeclared = 0; // the DATA chunk's count, else the properties chunk's
    // The timestamp of the last complete packet: the file plays to there, over its gaps.
    std::int64_t playableMs = 0;
    // Whether the walk reached the end of the packets: the file is not cut, nor lost in a damaged
    // range that runs to its end. False when there is no DATA chunk to walk.
    bool playsToEnd = false;
    // The gaps of the damaged ranges that sound packets follow: the first few (as many as
    // bad-packet findings are listed), and the number and length of them all.
    std::vector<Gap> gaps;
    std::int64_t gapCount = 0;
    std::int64_t gapMs = 0;
};

// What the check's packet walk meets, for a caller that works with the packets themselves
// (the repair): where the DATA chunk is, every sound packet it counts, in file order, and every
// damaged range it skips to resync.
class PacketVisitor {
public:
    virtual ~PacketVisitor() = default;
    virtual void DataChunk(std::uint64_t offset) = 0;
    virtual void Packet(const realmedia::PacketHead& head) = 0;
    // Packet, with the walk's reader, which holds the packet's payload: for a visitor that reads
    // the payload too (the frames of the inspector, from the check's one walk).
    virtual void PacketRead(const realmedia::PacketHead& head, realmedia::FileReader& file) {
        static_cast<void>(file);
        Packet(head);
    }
    virtual void Damaged(std::uint64_t from, std::uint64_t to) = 0; // [from, to)
};

// Checks the input. Every fault of the file's content is a finding; only a file that cannot be
// read at all is the file error (realmedia::Error). A visitor, when given,
// sees the walk as it goes. When stop is given and holds anything but 0 (a stop request of the
// process, say), the packet walk gives up at the next packet with the file error "the check
// was interrupted".
CheckReport CheckFile(const realmedia::Input& input, PacketVisitor* visitor = nullptr,
                      const std::atomic<int>* stop = nullptr);

// What plays, in one line for people: "plays to the end", "plays to the end with 1 gap of
// 0.5 s at 00:00:02.880", "playable to 00:00:04.880, with 2 gaps of 1.25 s in all, at
// 00:00:01.200 and 00:00:02.400" (the first five gaps, then "and N more"); "nothing plays"
// when no packet was found.
std::string PlaysText(const CheckReport& report);

// How far the announced duration may lie from the packets' last timestamp before the check
// reports duration-mismatch.
std::int64_t DurationToleranceMs(std::int64_t announcedMs);

} // namespace integrity
