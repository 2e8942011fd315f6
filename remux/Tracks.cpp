// SPDX-License-Identifier: GPL-3.0-or-later
#include "remux/Tracks.h"

#include "realmedia/ChunkReaders.h"
#include "realmedia/StreamDecoders.h"
#include "realmedia/StreamLayouts.h"

#include <algorithm>
#include <map>
#include <variant>

namespace remux {

namespace {

// Reads bytes octets as one big-endian number: 0x1F 0x40 gives 8000. At most 4 fit; with more, the
// first ones would be shifted out of the top. It does no bounds check, so each caller has to
// compare block.size() with the end of the field first.
std::uint32_t Be(std::string_view block, std::size_t at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(block[at + i]);
    }
    return value;
}

// Keeps only the low 16 bits; the casts to char drop the rest. Be32 relies on this only for its
// upper half, since it masks the lower one itself.
std::string Be16(std::uint32_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Be32(std::uint32_t value) {
    return Be16(value >> 16) + Be16(value & 0xFFFFU);
}

// A length-prefixed text of a version 4 header at at, moving at past it; false when cut.
bool Text8(std::string_view block, std::size_t& at, std::string& text) {
    // Has to come first: with at past the end, the subtraction in the next check would wrap round
    // to a huge size and let the read through.
    if (at >= block.size()) {
        return false;
    }
    const std::size_t length = static_cast<std::uint8_t>(block[at]);
    if (block.size() - at - 1 < length) {
        return false;
    }
    text = std::string(block.substr(at + 1, length));
    // Moves only on success, so a cut text leaves both at and text as they were.
    at += 1 + length;
    return true;
}

// The codec's data after the flags and its 32-bit length at at; empty when it is not there
// whole.
std::string CodecData(std::string_view block, std::size_t at) {
    // at may already lie past the end here, because ReadRealAudioHeader steps over the flags
    // without checking that they exist. Such a block just has no codec data; the header itself
    // still counts as read.
    if (block.size() < at + 4) {
        return {};
    }
    const std::uint32_t length = Be(block, at, 4);
    // Compared with the bytes that remain rather than by adding to at, so a huge stored length
    // cannot overflow the sum.
    if (block.size() - at - 4 < length) {
        return {};
    }
    return std::string(block.substr(at + 4, length));
}

// The RealVideo codec's Matroska name, or empty for one Matroska has none for.
std::string VideoCodecId(const std::string& fourcc) {
    // The match is exact, case included. Two pairs of codes share a Matroska name: RV13 goes under
    // RV10, and RVTR under RV20.
    if (fourcc == "RV10" || fourcc == "RV13") {
        return "V_REAL/RV10";
    }
    if (fourcc == "RV20" || fourcc == "RVTR") {
        return "V_REAL/RV20";
    }
    if (fourcc == "RV30" || fourcc == "RV40") {
        return "V_REAL/" + fourcc;
    }
    return {};
}

// Makes header text fit for messages and tag names: it ends at the first NUL and puts '?' for each
// byte outside 0x20 to 0x7E. Bytes from 0x80 up fail the test whether char is signed or not.
std::string Printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, text.find('\0'))) {
        out += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return out;
}

// The video or audio track of one block of type-specific data; the reason when it has none.
std::string PlanBlock(std::string_view block, bool video, TrackPlan& plan) {
    // An empty return means that plan is filled in. When a reason is returned, PlanTracks drops
    // the plan, so fields that are already set do no harm.
    if (video) {
        const std::string fourcc = realmedia::VideoCodec(block);
        const std::string id = VideoCodecId(fourcc);
        if (id.empty()) {
            return fourcc.empty() ? "its video header is not a RealVideo one"
                                  : "RealVideo \"" + Printable(fourcc) + "\" has no Matroska codec";
        }
        plan.fields.kind = TrackKind::Video;
        plan.fields.codecId = id;
        // The whole block goes along as the codec's private data, not just the part after the size
        // fields.
        plan.fields.codecPrivate = std::string(block);
        // Width and height are 16-bit values at 12 and 14, so 16 bytes are needed to read both. A
        // shorter block still gives a track, with both at 0.
        plan.fields.width = block.size() >= 16 ? Be(block, 12, 2) : 0;
        plan.fields.height = block.size() >= 16 ? Be(block, 14, 2) : 0;
        plan.carry = Carry::VideoFrames;
        return {};
    }
    const std::optional<RealAudioHeader> header = ReadRealAudioHeader(block);
    if (!header) {
        return "its audio header cannot be read";
    }
    plan.fields.kind = TrackKind::Audio;
    plan.fields.sampleRate = header->sampleRate;
    plan.fields.channels = header->channels;
    plan.fields.bitDepth = header->sampleSize;
    const std::string& codec = header->codec;
    // fiveLayout picks the private data: the version 5 form that ReadRealAudioHeader builds, or
    // the block just as the file holds it.
    const auto interleaved = [&](const std::string& id, bool fiveLayout) {
        plan.fields.codecId = id;
        plan.fields.codecPrivate = fiveLayout ? header->versionFive : std::string(block);
        plan.carry = Carry::Interleaved;
        // An interleaved block spans subPacketH packets. The floor of 1 keeps a header that stores
        // 0 from giving a group of no packets.
        plan.groupPackets = std::max<std::uint32_t>(1, header->subPacketH);
        if (id == "A_REAL/28_8") {
            // 28_8 needs half as many packets: a subPacketH of 12 gives groups of 6. A value of 0
            // or 1 halves to 0 and is raised to 1.
            plan.groupPackets = std::max<std::uint32_t>(1, header->subPacketH / 2);
        }
    };
    if (codec == "dnet") {
        plan.fields.codecId = "A_AC3";
        plan.carry = Carry::SwappedAc3;
    } else if (codec == "raac" || codec == "racp") {
        plan.fields.codecId = "A_AAC";
        // The codec data is a type byte, then the AudioSpecificConfig.
        if (header->codecData.size() > 1) {
            // With only the type byte or nothing there, the track is still planned, but without
            // private data.
            plan.fields.codecPrivate = header->codecData.substr(1);
        }
        plan.carry = Carry::AacFrames;
        // The frame length sets how long a frame lasts: at 44100 Hz, 2048 samples are about 46 ms
        // and 1024 about 23 ms.
        plan.aacSamplesPerFrame = codec == "racp" ? 2048 : 1024;
    } else if (codec == "cook") {
        interleaved("A_REAL/COOK", true);
    } else if (codec == "atrc") {
        interleaved("A_REAL/ATRC", true);
    } else if (codec == "sipr") {
        interleaved("A_REAL/SIPR", true);
    } else if (codec == "28_8") {
        interleaved("A_REAL/28_8", false);
    } else if (codec == "lpcJ" || codec == "14_4") {
        plan.fields.codecId = "A_REAL/14_4";
        plan.fields.codecPrivate = std::string(block);
        // The rate and channels are fixed for this codec and replace whatever a version 4 or 5
        // header says.
        plan.fields.sampleRate = 8000;
        plan.fields.channels = 1;
        plan.carry = Carry::Packets;
    } else if (codec == "ralf") {
        plan.fields.codecId = "A_REAL/RALF";
        plan.fields.codecPrivate = std::string(block);
        plan.carry = Carry::Packets;
    } else {
        return "RealAudio \"" + Printable(codec) + "\" has no Matroska codec";
    }
    // Comes after the codec branches so that it covers them all: a header may store 0 for channels
    // or rate, and a track needs usable values for both.
    if (plan.fields.channels == 0) {
        plan.fields.channels = 1;
    }
    if (plan.fields.sampleRate <= 0) {
        plan.fields.sampleRate = 8000;
    }
    return {};
}

// Compared exactly with what MediaMimeType returns, so it must keep the form that function gives.
constexpr std::string_view kEventMimeType = "APPLICATION/X-PN-REALEVENT";

std::string StreamText(const realmedia::MdprHeader& mdpr) {
    return "stream " + std::to_string(mdpr.streamNumber) + " (" + Printable(mdpr.mimeType) + ")";
}

// The file information's properties as tags: text ones as they are, numbers as decimals.
void FileInfoTags(std::string_view block, std::vector<Tag>& tags) {
    // Filled by reference and declared outside the try, so what was decoded before an exception is
    // still here for the loop.
    std::vector<realmedia::FileInfoProperty> properties;
    try {
        realmedia::DecodeFileInfo(block, properties);
    } catch (const std::exception&) {
        // the properties before the one that cannot be read are kept
    }
    for (const realmedia::FileInfoProperty& property : properties) {
        std::string value;
        if (const auto* number = std::get_if<std::uint32_t>(&property.value)) {
            value = std::to_string(*number);
        } else {
            value = std::get<std::string>(property.value);
        }
        // Only the name is made printable. The value keeps its bytes, since turning the file's
        // code page into UTF-8 is left to a later step.
        const std::string name = Printable(property.name);
        // The limit of 256 is for the whole file, not for one stream: each file information stream
        // appends to the same list.
        if (!name.empty() && tags.size() < 256) {
            tags.push_back({name, value, {}});
        }
    }
}

} // namespace

// Reads header versions 3, 4 and 5, and returns nothing for another version, a wrong signature or
// a block too short for its fixed fields. Codec data that is cut does not fail the header;
// codecData is then empty.
std::optional<RealAudioHeader> ReadRealAudioHeader(std::string_view block) {
    if (block.size() < 8 || block.substr(0, 4) != std::string_view(".ra\xfd", 4)) {
        return std::nullopt;
    }
    RealAudioHeader h;
    h.version = static_cast<std::uint16_t>(Be(block, 4, 2));
    // For version 3 the codec, rate and channels are fixed, so nothing more is read. The other
    // fields, versionFive among them, keep their defaults; PlanBlock uses the block itself for
    // this codec.
    if (h.version == 3) {
        h.codec = "lpcJ";
        h.sampleRate = 8000;
        h.channels = 1;
        return h;
    }
    // 62 bytes cover each fixed field that both versions share and the version 4 ones up to 56.
    // Version 5 reads on to 70 and so has a check of its own.
    if ((h.version != 4 && h.version != 5) || block.size() < 62) {
        return std::nullopt;
    }
    h.flavour = static_cast<std::uint16_t>(Be(block, 22, 2));
    h.codedFrameSize = Be(block, 24, 4);
    h.subPacketH = static_cast<std::uint16_t>(Be(block, 40, 2));
    h.frameSize = static_cast<std::uint16_t>(Be(block, 42, 2));
    h.subPacketSize = static_cast<std::uint16_t>(Be(block, 44, 2));
    std::size_t at = 0;
    if (h.version == 5) {
        if (block.size() < 70) {
            return std::nullopt;
        }
        // The rate decoders use; some writers leave it 0 and give only the one before it.
        h.sampleRate = Be(block, 54, 2) != 0 ? Be(block, 54, 2) : Be(block, 50, 2);
        h.sampleSize = static_cast<std::uint16_t>(Be(block, 58, 2));
        h.channels = static_cast<std::uint16_t>(Be(block, 60, 2));
        h.interleaver = std::string(block.substr(62, 4));
        h.codec = std::string(block.substr(66, 4));
        at = 74; // after two bytes of flags and two more
    } else {
        h.sampleRate = Be(block, 48, 2);
        h.sampleSize = static_cast<std::uint16_t>(Be(block, 52, 2));
        h.channels = static_cast<std::uint16_t>(Be(block, 54, 2));
        at = 56;
        // The order matters: the interleaver's text comes first, and where the codec's text starts
        // depends on its length.
        if (!Text8(block, at, h.interleaver) || !Text8(block, at, h.codec)) {
            return std::nullopt;
        }
        at += 3; // flags
    }
    h.codecData = CodecData(block, at);
    // The version 5 layout, which Matroska readers take the codec's data from (at 78).
    h.versionFive = std::string(block.substr(0, 48));
    // This replacement and the next put in as many bytes as they take out, so the fields copied
    // from the first 48 bytes stay at their offsets.
    h.versionFive.replace(4, 2, Be16(5));
    h.versionFive.replace(8, 4, ".ra5");
    // Seven 16-bit values take the layout from 48 to 62, at the offsets the version 5 branch
    // reads: rate at 50 and 54, sample size at 58, channels at 60.
    h.versionFive += Be16(0) + Be16(h.sampleRate) + Be16(0) + Be16(h.sampleRate) + Be16(0) +
                     Be16(h.sampleSize) + Be16(h.channels);
    std::string interleaver = h.interleaver;
    std::string codec = h.codec;
    // A version 4 text can have any length up to 255. Padding or cutting both to 4 bytes puts the
    // codec at 66 and the data's length at 74, so the data begins at 78.
    interleaver.resize(4, ' ');
    codec.resize(4, ' ');
    h.versionFive += interleaver + codec + std::string(4, '\0') +
                     Be32(static_cast<std::uint32_t>(h.codecData.size())) + h.codecData;
    if (h.version == 5) {
        h.versionFive = std::string(block); // already so: kept as it is
    }
    return h;
}

namespace {

// The total counts on after the list is full, so a report can still say how many streams were left
// out.
void AddLeftOut(TrackPlans& plans, std::int16_t stream, std::string why) {
    ++plans.leftOutTotal;
    if (plans.leftOut.size() < kListedLeftOut) {
        plans.leftOut.push_back({stream, std::move(why)});
    }
}

} // namespace

// Splits a packet's payload into its events. A record is 12 bytes of head, then length bytes, of
// which the first two are the type and the rest the text. With 5 bytes of text, length is 7 and
// the next record starts 19 bytes on.
std::vector<StreamEvent> ReadEvents(std::span<const std::uint8_t> payload) {
    const auto be = [&](std::size_t at, std::size_t bytes) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            value = (value << 8) | payload[at + i];
        }
        return value;
    };
    constexpr std::size_t kHead = 12; // number, start, end, length
    std::vector<StreamEvent> events;
    std::size_t at = 0;
    // at never passes the end, because a record is stepped over only once it is known to be whole;
    // so the subtraction cannot wrap.
    while (payload.size() - at >= kHead + 2) {
        const std::size_t length = be(at + 10, 2);
        // A length below 2 has no room for the type, and length - 2 would wrap. Such a record, or
        // one that is cut, ends the reading; the events before it are kept.
        if (length < 2 || payload.size() - at - kHead < length) {
            break;
        }
        StreamEvent event;
        // Times are stored in tenths of a second: 25 becomes 2500 ms. The 64-bit factor keeps
        // large values from overflowing.
        event.startMs = std::int64_t{100} * be(at + 2, 4);
        event.endMs = std::int64_t{100} * be(at + 6, 4);
        event.type = static_cast<std::uint16_t>(be(at + kHead, 2));
        const auto* text = reinterpret_cast<const char*>(payload.data() + at + kHead + 2);
        event.text.assign(text, length - 2);
        events.push_back(std::move(event));
        at += kHead + length;
    }
    return events;
}

// Works in two passes. The first collects the groups that logical streams define, as a logical
// stream may come after the streams it names; the second turns streams into tracks, tags or
// left-out entries. Rates of substreams are not known yet, so SetSubstreamRate and then NameTracks
// have to follow.
TrackPlans PlanTracks(const std::vector<realmedia::MdprHeader>& streams) {
    TrackPlans plans;
    std::vector<bool> seen(std::size_t{1} << 16);
    // Stream numbers are signed, so they are turned into 0 to 65535 before they index seen: -1
    // becomes 65535.
    const auto numberOf = [](std::int16_t stream) { return static_cast<std::uint16_t>(stream); };
    // Physical streams that a logical stream groups, with the group's number.
    std::map<std::int16_t, std::size_t> groupOf;
    std::size_t groups = 0;
    for (const realmedia::MdprHeader& mdpr : streams) {
        const std::string mime =
            realmedia::MediaMimeType(mdpr.mimeType.substr(0, mdpr.mimeType.find('\0')));
        if (mime.starts_with("LOGICAL-") && mime != realmedia::kFileInfoMimeType) {
            const realmedia::LogicalStream logical =
                realmedia::DecodeLogicalStream(mdpr.typeSpecificData);
            if (logical.streams.size() > 1) {
                ++groups;
                for (const std::uint16_t stream : logical.streams) {
                    // emplace keeps the first entry, so a stream named by two logical streams
                    // stays in the group of the first.
                    groupOf.emplace(static_cast<std::int16_t>(stream), groups);
                }
            }
        }
    }
    for (const realmedia::MdprHeader& mdpr : streams) {
        if (seen[numberOf(mdpr.streamNumber)]) {
            continue; // the first MDPR chunk of a stream number describes it
        }
        seen[numberOf(mdpr.streamNumber)] = true;
        const std::string mime =
            realmedia::MediaMimeType(mdpr.mimeType.substr(0, mdpr.mimeType.find('\0')));
        if (mime == realmedia::kFileInfoMimeType) {
            FileInfoTags(mdpr.typeSpecificData, plans.tags);
            AddLeftOut(plans, mdpr.streamNumber, StreamText(mdpr) + ": its properties are tags");
            continue;
        }
        if (mime.starts_with("LOGICAL-")) {
            continue; // it describes other streams
        }
        if (mime == kEventMimeType) {
            plans.eventStreams.push_back(mdpr.streamNumber);
            AddLeftOut(plans, mdpr.streamNumber, StreamText(mdpr) + ": its events are tags");
            continue;
        }
        const bool video = mime == realmedia::kVideoMimeType;
        if (!video && mime != realmedia::kAudioMimeType) {
            AddLeftOut(plans, mdpr.streamNumber, StreamText(mdpr) + ": not audio or video");
            continue;
        }
        // Checked before the stream is decoded, so a stream wholly past the limit gets one entry.
        // The check in the substream loop is for a stream that reaches the limit partway.
        if (plans.tracks.size() >= kMostTracks) {
            AddLeftOut(plans, mdpr.streamNumber,
                       StreamText(mdpr) + ": past the " + std::to_string(kMostTracks) +
                           " tracks a copy holds");
            continue;
        }
        const std::string_view data = mdpr.typeSpecificData;
        const std::optional<realmedia::MultiRate> multi = realmedia::DecodeMultiRate(data);
        const std::size_t blocks = multi ? multi->blocks.size() : 1;
        // Several substreams form a group of their own, even if a logical stream names this one.
        // Otherwise the logical stream's group counts, and a stream in neither gets a new number,
        // which carries on from the first pass and so cannot clash.
        const std::size_t group = multi && blocks > 1                   ? ++groups
                                  : groupOf.contains(mdpr.streamNumber) ? groupOf[mdpr.streamNumber]
                                                                        : ++groups;
        // What is not a track of this stream, said once for all its substreams: the first
        // reason, and how many substreams it stands for.
        std::string firstWhy;
        std::size_t failed = 0;
        std::size_t pastTheLimit = 0;
        for (std::size_t i = 0; i < blocks; ++i) {
            if (plans.tracks.size() >= kMostTracks) {
                // Counts the current substream too: stopping at i = 5 of 8 leaves out 3.
                pastTheLimit = blocks - i;
                break;
            }
            TrackPlan plan;
            plan.stream = mdpr.streamNumber;
            if (multi) {
                plan.substream = i;
            }
            plan.group = group;
            // The average rate describes the stream as a whole, not one substream, so substreams
            // start at 0. A negative rate counts as 0.
            plan.bitsPerSecond =
                multi ? 0 : static_cast<std::uint32_t>(std::max(0, mdpr.avgBitRate));
            const std::string why = PlanBlock(multi ? multi->blocks[i] : data, video, plan);
            if (!why.empty()) {
                if (failed++ == 0) {
                    // Texts count substreams from 1, while plan.substream counts from 0.
                    firstWhy = (multi ? "substream " + std::to_string(i + 1) + ": " : "") + why;
                }
                continue;
            }
            // Set only when a track really comes from a stream with several substreams, whose
            // rates must then be found before the tracks can be compared.
            plans.needsRates = plans.needsRates || (multi && blocks > 1);
            plans.tracks.push_back(std::move(plan));
        }
        if (failed > 0) {
            AddLeftOut(plans, mdpr.streamNumber,
                       StreamText(mdpr) + ": " + firstWhy +
                           (failed > 1 ? " (and " + std::to_string(failed - 1) + " more substreams)"
                                       : ""));
        }
        if (pastTheLimit > 0) {
            AddLeftOut(plans, mdpr.streamNumber,
                       StreamText(mdpr) + ": " + std::to_string(pastTheLimit) +
                           (pastTheLimit == 1 ? " substream" : " substreams") + " past the " +
                           std::to_string(kMostTracks) + " tracks a copy holds");
        }
    }
    return plans;
}

// Has to run before NameTracks, which bases names and defaults on the rates. A pair that matches
// no track changes nothing, and a track without a substream never matches, as an empty optional
// equals no number.
void SetSubstreamRate(TrackPlans& plans, std::int16_t stream, std::size_t substream,
                      std::uint32_t bitsPerSecond) {
    for (TrackPlan& plan : plans.tracks) {
        if (plan.stream == stream && plan.substream == substream) {
            plan.bitsPerSecond = bitsPerSecond;
        }
    }
}

// Picks the default track of each group and numbers its members in the order they were planned. A
// track alone in its group is its own default and gets no name.
void NameTracks(TrackPlans& plans, bool best) {
    // Holds pointers into plans.tracks, so nothing may be added to or erased from that vector
    // until the loop below is done.
    std::map<std::size_t, std::vector<TrackPlan*>> members;
    for (TrackPlan& plan : plans.tracks) {
        members[plan.group].push_back(&plan);
    }
    std::vector<const TrackPlan*> kept;
    for (auto& [group, list] : members) {
        // The highest rate is the default; of equal rates, the first.
        TrackPlan* top = list.front();
        for (TrackPlan* plan : list) {
            if (plan->bitsPerSecond > top->bitsPerSecond) {
                top = plan;
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            TrackPlan& plan = *list[i];
            // Size and place are those of the full group. With best set, the track that stays may
            // still be called "3 of 4".
            plan.groupSize = list.size();
            plan.groupPlace = i + 1;
            plan.fields.isDefault = &plan == top;
            if (list.size() > 1) {
                // Rounded to the nearest kbit/s: 34500 gives 35 and 44100 gives 44.
                plan.fields.name = std::to_string(i + 1) + " of " + std::to_string(list.size()) +
                                   ", " + std::to_string((plan.bitsPerSecond + 500) / 1000) +
                                   " kbit/s";
            }
        }
    }
    if (best) {
        // The default flag is the filter. Each group has exactly one default, so one track per
        // group stays, including streams that have no other rates.
        std::erase_if(plans.tracks, [](const TrackPlan& plan) { return !plan.fields.isDefault; });
    }
}

} // namespace remux
