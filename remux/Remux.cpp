// SPDX-License-Identifier: GPL-3.0-or-later
#include "remux/Remux.h"

#include "frames/FrameBytes.h"
#include "measure/FileMeasure.h"
#include "measure/StreamMeasure.h"
#include "measure/StreamTable.h"
#include "realmedia/ChunkReaders.h"
#include "realmedia/DataWalk.h"
#include "realmedia/Error.h"
#include "realmedia/FileReader.h"
#include "realmedia/Metadata.h"
#include "realmedia/PacketWalk.h"
#include "realmedia/ReadHeader.h"
#include "realmedia/StreamLayouts.h"
#include "realmedia/Version.h"
#include "remux/FileOutput.h"
#include "remux/MatroskaWriter.h"
#include "repair/CopyTarget.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace remux {

namespace {

using realmedia::Error;
using realmedia::ErrorKind;

// The most bytes one block of interleaved audio may gather; a larger one is left out.
constexpr std::size_t kMostGroupBytes = std::size_t{8} << 20;

// Each Latin-1 byte is its own Unicode code point, so the conversion needs no table and fails on
// no input; empty text gives empty text.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Code points 0x80 to 0xFF take two bytes in UTF-8: the top two bits go into the lead
            // byte, the low six into the continuation. 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
            // 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// "Track/Title" gives "TITLE", "Album Artist" "ALBUM_ARTIST".
std::string TagName(std::string_view key) {
    // The last slash counts, so a path of several parts keeps its final one. A key that ends in a
    // slash gives an empty name, which AddTag then refuses.
    const std::size_t slash = key.rfind('/');
    std::string name(slash == std::string_view::npos ? key : key.substr(slash + 1));
    for (char& c : name) {
        // The range is spelled out for ASCII, so neither the locale nor bytes of 0x80 and above
        // change the result.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c == ' ' || c == '-') {
            c = '_';
        }
    }
    return name;
}

// The presentation time of a RealVideo 3 or 4 frame: a B frame is shown at the time its slice
// header gives, 13 bits of ms counted from the reference frame before it (as decoders and
// parsers reckon it); any other frame at the time the file stores.
class PresentationTimes {
public:
    // With any other codec both flags stay false and Of returns the stored time as it is.
    explicit PresentationTimes(const std::string& codecId)
        : m_rv30(codecId == "V_REAL/RV30"), m_rv40(codecId == "V_REAL/RV40") {}

    // Call once per frame of the track, in decode order: a frame that is not a B frame becomes the
    // reference for the B frames after it.
    std::int64_t Of(const frames::FrameData& data) {
        // The stamp is read as 32 unsigned bits before it is widened, so a time of 2^31 ms or more
        // does not turn negative.
        const std::int64_t stored = static_cast<std::uint32_t>(data.frame.timestampMs);
        if (!m_rv30 && !m_rv40) {
            return stored;
        }
        const std::span<const std::uint8_t> bytes = data.Data();
        // Too short for the header bits; the reference stays as it was.
        if (bytes.size() < 4) {
            return stored;
        }
        // The first four bytes as one big-endian word, so that the header's first bit is bit 31.
        // The 13 bits end after 25 bits for RV30 and after 26 for RV40, hence the shifts by 7 and
        // by 6.
        const std::uint32_t head = (std::uint32_t{bytes[0]} << 24) |
                                   (std::uint32_t{bytes[1]} << 16) |
                                   (std::uint32_t{bytes[2]} << 8) | bytes[3];
        // RV30: 3 zero bits, the type, a zero bit, the quantiser, a bit, then the 13 bits;
        // RV40: a zero bit, the type, the quantiser, 2 zero bits, the VLC set, a bit, the 13.
        const std::uint32_t pts = m_rv30 ? (head >> 7) & 0x1FFFU : (head >> 6) & 0x1FFFU;
        // Stored time and 13-bit time are kept together, because a B frame's time is found from
        // the distance between the two 13-bit values.
        if (data.frame.type != frames::PictureType::B) {
            m_referenceMs = stored;
            m_referencePts = pts;
            m_haveReference = true;
            return stored;
        }
        // A B frame with no reference before it, as when the data starts in the middle, has
        // nothing to count from.
        if (!m_haveReference) {
            return stored;
        }
        // In decode order the reference comes first but is shown later, so the distance is
        // subtracted. The mask undoes the wrap at 8192: with a reference stored at 10000 ms whose
        // bits say 20, a B frame saying 8172 lies (20 - 8172) & 0x1FFF = 40 ms earlier, at 9960.
        return m_referenceMs - static_cast<std::int64_t>((m_referencePts - pts) & 0x1FFFU);
    }

private:
    bool m_rv30;
    bool m_rv40;
    // False until the first frame that is not a B frame; the two values below mean nothing before
    // that.
    bool m_haveReference = false;
    std::int64_t m_referenceMs = 0;
    std::uint32_t m_referencePts = 0;
};

// The packets of a block of interleaved audio, gathered until it is whole.
struct Group {
    // The payloads end to end. Nothing is added once the group is broken, so sizes can describe
    // more bytes than are here.
    std::vector<std::uint8_t> bytes;
    // One entry per packet, in step with times, and kept up in a broken group too: its length is
    // what tells when the block has all its packets.
    std::vector<std::uint32_t> sizes;
    std::vector<std::int64_t> times;
    // Time and file offset of the first packet gathered; a dropped group is reported under them.
    std::int64_t timeMs = 0;
    std::uint64_t offset = 0;
    // A broken group stays open, so that the rest of its packets are counted as part of it and not
    // taken for a new block.
    bool open = false;
    bool broken = false;
};

// The tracks of one stream number, and the substream of each ASM rule of a multi-rate one.
struct Routes {
    // A track without a substream is stored with nullopt and matches just the packets that are
    // looked up without one.
    std::vector<std::pair<std::optional<std::size_t>, std::size_t>> tracks; // substream, track
    // Empty for a stream that is not multi-rate; Packet takes that as the sign to look for no
    // substream.
    std::vector<std::uint16_t> ruleSubstreams;
    bool described = false; // the stream's first MDPR chunk has been read
};

// Takes the frames and packets of the walk into the writer.
class Carrier final : public frames::FrameSink {
public:
    // The plans, the writer and the figures are held by reference and must outlive the carrier.
    // Each track's index in the plans is also its index in m_times, in m_groups and in the writer,
    // so the order must stay the same in all of them.
    Carrier(const TrackPlans& plans, const std::vector<realmedia::MdprHeader>& streams,
            MatroskaWriter& writer, RemuxFigures& figures,
            std::function<std::string(std::string_view)> text)
        : m_plans(plans), m_writer(writer), m_figures(figures), m_text(std::move(text)),
          m_eventStream(std::size_t{1} << 16) {
        for (const std::int16_t stream : plans.eventStreams) {
            // Stream numbers are signed 16-bit; the cast maps them onto 0 to 65535 (-1 becomes
            // 65535), which the 65536 entries cover without a bounds check.
            m_eventStream[static_cast<std::uint16_t>(stream)] = true;
        }
        for (std::size_t i = 0; i < plans.tracks.size(); ++i) {
            const TrackPlan& plan = plans.tracks[i];
            m_routes.Add(plan.stream).tracks.emplace_back(plan.substream, i);
            m_times.emplace_back(plan.fields.codecId);
        }
        m_groups.resize(plans.tracks.size());
        // Only the streams with tracks: the first MDPR chunk of each describes it.
        for (const realmedia::MdprHeader& mdpr : streams) {
            Routes* routes = m_routes.Find(mdpr.streamNumber);
            // No route means that no track was planned for the stream. A later MDPR chunk with the
            // same number is passed over, so it cannot replace the rules of the first.
            if (routes == nullptr || routes->described) {
                continue;
            }
            routes->described = true;
            if (const auto multi = realmedia::DecodeMultiRate(mdpr.typeSpecificData)) {
                routes->ruleSubstreams = multi->ruleSubstreams;
            }
        }
    }

    void VideoFrame(std::int16_t stream, std::optional<std::int32_t> substream,
                    const frames::FrameData& data) override {
        std::optional<std::size_t> sub;
        if (substream) {
            sub = static_cast<std::size_t>(*substream);
        }
        // No track means that the stream or substream was not chosen. Such a frame is ignored and
        // does not count as dropped.
        const std::optional<std::size_t> track = TrackOf(stream, sub);
        if (!track) {
            return;
        }
        // A frame with parts missing, or one that was capped, is reported and not written.
        if (!data.frame.complete || data.capped) {
            Drop(stream, sub, data.frame.timestampMs, data.frame.offset);
            return;
        }
        // Each track has its own PresentationTimes, so the frames of one stream do not become the
        // reference of another.
        const std::int64_t time = m_times[*track].Of(data);
        m_writer.Block(*track, time, data.bytes, data.frame.keyframe);
        NoteEnd(time);
    }

    void Packet(const frames::PacketData& packet) override {
        const realmedia::PacketHead& head = packet.head;
        // Event streams are looked at first: their packets become tags and need no route to a
        // track.
        if (m_eventStream[static_cast<std::uint16_t>(head.stream)]) {
            Events(packet);
            return;
        }
        const Routes* routes = m_routes.Find(head.stream);
        if (routes == nullptr) {
            return;
        }
        std::optional<std::size_t> sub;
        if (!routes->ruleSubstreams.empty()) {
            sub = measure::SubstreamOf(head, routes->ruleSubstreams);
        }
        const std::optional<std::size_t> track = TrackOf(head.stream, sub);
        // Packets of a video track are passed over here, as its pictures arrive whole through
        // VideoFrame.
        if (!track || m_plans.tracks[*track].fields.kind != TrackKind::Audio) {
            return;
        }
        const TrackPlan& plan = m_plans.tracks[*track];
        const std::int64_t time = static_cast<std::uint32_t>(head.timestamp);
        // This comes before the test for a cut packet, because a cut packet still takes its place
        // in the count of its interleaved block.
        if (plan.carry == Carry::Interleaved) {
            Interleaved(*track, packet, sub, time);
            return;
        }
        if (packet.cut) {
            Drop(head.stream, sub, head.timestamp, head.offset);
            return;
        }
        switch (plan.carry) {
        case Carry::SwappedAc3: {
            // The swap is done in a copy whose memory is reused from packet to packet; the writer
            // copies the bytes into its arena, so the next packet may overwrite them.
            m_scratch.assign(packet.payload.begin(), packet.payload.end());
            // Swaps the bytes of each 16-bit word: 0x77 0x0B becomes 0x0B 0x77, the AC-3 sync
            // word. The bound i + 1 leaves the last byte of an odd payload where it is.
            for (std::size_t i = 0; i + 1 < m_scratch.size(); i += 2) {
                std::swap(m_scratch[i], m_scratch[i + 1]);
            }
            m_writer.Block(*track, time, m_scratch, true);
            break;
        }
        case Carry::AacFrames:
            AacFrames(*track, packet, sub, time);
            break;
        default:
            m_writer.Block(*track, time, packet.payload, true);
            break;
        }
        NoteEnd(time);
    }

    // A damaged range of the data: a block of interleaved audio gathered across it is not whole.
    void Damaged() {
        // Closed groups are untouched. An open one goes on counting packets and is dropped when
        // its count is full or the next block starts.
        for (Group& group : m_groups) {
            group.broken = group.broken || group.open;
        }
    }

    // Call after the last packet: a block still open then lacks packets and is dropped. Without
    // this call it would be missing from the figures.
    void Finish() {
        for (std::size_t i = 0; i < m_groups.size(); ++i) {
            if (m_groups[i].open) {
                DropGroup(i);
            }
        }
    }

    std::int64_t EndMs() const { return m_endMs; }

    // The events of the event streams as tags, the first kMostEventTags; and how many more.
    std::vector<Tag>& EventTags() { return m_eventTags; }
    std::int64_t EventsPast() const { return m_eventsPast; }

    // Events past this number are counted but not kept, which bounds the memory that the tags take
    // until the end of the file.
    static constexpr std::size_t kMostEventTags = 1000;

private:
    // The substream must match exactly: nullopt does not stand for any substream.
    std::optional<std::size_t> TrackOf(std::int16_t stream, std::optional<std::size_t> sub) const {
        if (const Routes* routes = m_routes.Find(stream)) {
            for (const auto& [substream, track] : routes->tracks) {
                if (substream == sub) {
                    return track;
                }
            }
        }
        return std::nullopt;
    }

    void Drop(std::int16_t stream, std::optional<std::size_t> sub, std::int64_t timeMs,
              std::uint64_t offset) {
        ++m_figures.dropped;
        // The total goes on counting after the list is full, so it can exceed the number of
        // entries listed.
        if (m_figures.listed.size() < kListedDrops) {
            m_figures.listed.push_back({stream, sub, static_cast<std::uint32_t>(timeMs), offset});
        }
    }

    void NoteEnd(std::int64_t time) { m_endMs = std::max(m_endMs, time); }

    // A URL becomes the tag URL, any other event EVENT with its type; each says when it is
    // shown (START and END).
    void Events(const frames::PacketData& packet) {
        for (StreamEvent& event : ReadEvents(packet.payload)) {
            // The limit holds for all event streams together. With 1003 events, 1000 become tags
            // and m_eventsPast ends at 3.
            if (m_eventTags.size() >= kMostEventTags) {
                ++m_eventsPast;
                continue;
            }
            Tag tag;
            tag.name = event.type == kUrlEvent ? "URL" : "EVENT";
            // The text ends at its first NUL. Without one, find gives npos and substr keeps it
            // all.
            tag.value = m_text(event.text.substr(0, event.text.find('\0')));
            if (event.type != kUrlEvent) {
                tag.nested.push_back({"TYPE", std::to_string(event.type), {}});
            }
            tag.nested.push_back({"START", Clock(event.startMs), {}});
            tag.nested.push_back({"END", Clock(event.endMs), {}});
            m_eventTags.push_back(std::move(tag));
        }
    }

    // "00:01:05.300": hours, minutes, seconds and ms.
    static std::string Clock(std::int64_t ms) {
        const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
        // The ms need three digits while two pads to two, so below 100 one more zero goes in
        // front: 7 gives "0" + "07". The hours are not wrapped: 100 hours print as "100".
        const std::int64_t part = ms % 1000;
        return two(ms / 3600000) + ":" + two(ms / 60000 % 60) + ":" + two(ms / 1000 % 60) + "." +
               (part < 100 ? "0" : "") + two(part);
    }

    // A dropped block counts as one drop, however many packets it had gathered. The reset at the
    // end closes the group, so the next packet opens a new one.
    void DropGroup(std::size_t track) {
        Group& group = m_groups[track];
        const TrackPlan& plan = m_plans.tracks[track];
        Drop(plan.stream, plan.substream, group.timeMs, group.offset);
        group = Group{};
    }

    // A block of interleaved audio begins at a packet with the keyframe flag and holds
    // groupPackets packets; the Matroska reader counts them off, so only a whole block is
    // written, packet by packet.
    void Interleaved(std::size_t track, const frames::PacketData& packet,
                     std::optional<std::size_t> sub, std::int64_t time) {
        const TrackPlan& plan = m_plans.tracks[track];
        const realmedia::PacketHead& head = packet.head;
        Group& group = m_groups[track];
        // With one packet to a block each packet is a block, whether or not it has the flag.
        const bool starts = (head.flags & realmedia::kKeyframeFlag) != 0 || plan.groupPackets == 1;
        if (starts && group.open) {
            DropGroup(track); // it never had all its packets
        }
        // A packet without the flag also opens a group, but a broken one. It absorbs the tail of a
        // block whose start was lost until its count is full or a flagged packet comes, and gives
        // one drop instead of one per packet.
        if (!group.open) {
            group.open = true;
            group.broken = !starts; // the block's first packets are missing
            group.timeMs = time;
            group.offset = head.offset;
        }
        // The limit is tested before the bytes are added, so the group's memory stays within
        // kMostGroupBytes.
        if (packet.cut || group.bytes.size() + packet.payload.size() > kMostGroupBytes) {
            group.broken = true;
        }
        if (!group.broken) {
            group.bytes.insert(group.bytes.end(), packet.payload.begin(), packet.payload.end());
        }
        group.sizes.push_back(static_cast<std::uint32_t>(packet.payload.size()));
        group.times.push_back(time);
        (void)sub;
        if (group.sizes.size() < plan.groupPackets) {
            return;
        }
        // The writer has been given nothing of this block yet, so dropping it leaves no part of it
        // in the output.
        if (group.broken) {
            DropGroup(track);
            return;
        }
        // The gathered bytes are cut back into the packets they came from, each written as its own
        // block with its own time. Only an unbroken group gets here, so the sizes add up to
        // exactly the bytes held.
        std::size_t at = 0;
        for (std::size_t i = 0; i < group.sizes.size(); ++i) {
            m_writer.Block(track, group.times[i],
                           std::span<const std::uint8_t>(group.bytes).subspan(at, group.sizes[i]),
                           i == 0);
            NoteEnd(group.times[i]);
            at += group.sizes[i];
        }
        group = Group{};
    }

    // RealMedia's AAC packet: a 16-bit count of frames (in bits 4 to 7), a 16-bit length for
    // each, then the frames.
    void AacFrames(std::size_t track, const frames::PacketData& packet,
                   std::optional<std::size_t> sub, std::int64_t time) {
        const TrackPlan& plan = m_plans.tracks[track];
        const std::span<const std::uint8_t> payload = packet.payload;
        const auto drop = [&] {
            Drop(plan.stream, sub, packet.head.timestamp, packet.head.offset);
        };
        if (payload.size() < 2) {
            drop();
            return;
        }
        // The count is the high half of the second byte: 0x20 there means two frames, whose
        // lengths are in bytes 2 to 5, so the first frame starts at 2 + 2 * 2 = 6.
        const std::size_t count = (payload[1] & 0xF0U) >> 4;
        std::size_t at = 2 + 2 * count;
        // The length table must lie wholly in the payload before the loop reads it; this also
        // makes at no larger than the payload, which the subtraction below relies on.
        if (count == 0 || payload.size() < at) {
            drop();
            return;
        }
        // The frames share the packet's one time, so those after the first are spaced by their
        // duration: 1024 samples at 44100 Hz give a step of 23.22 ms. With no sample rate the step
        // is 0 and they all get the packet's time.
        const double step = plan.fields.sampleRate > 0
                                ? plan.aacSamplesPerFrame * 1000.0 / plan.fields.sampleRate
                                : 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = (std::size_t{payload[2 + 2 * i]} << 8) | payload[3 + 2 * i];
            // Subtracting first cannot wrap, as at stays within the payload. The frames before
            // this one are already written and stay; the packet counts as one drop.
            if (payload.size() - at < length) {
                drop(); // the frames after it are not there
                return;
            }
            // Rounded down from the whole product, not added up from rounded steps, so the error
            // stays below 1 ms: with a step of 23.22 the sixth frame is at +116, where steps of 23
            // would give +115.
            const auto frameTime = time + static_cast<std::int64_t>(step * static_cast<double>(i));
            m_writer.Block(track, frameTime, payload.subspan(at, length), true);
            NoteEnd(frameTime);
            at += length;
        }
    }

    const TrackPlans& m_plans;
    MatroskaWriter& m_writer;
    RemuxFigures& m_figures;
    measure::StreamTable<Routes> m_routes;
    std::vector<PresentationTimes> m_times;
    std::vector<Group> m_groups;
    std::vector<std::uint8_t> m_scratch;
    // The latest time noted for a track, never below 0; RemuxTo derives the duration from it.
    std::int64_t m_endMs = 0;
    std::function<std::string(std::string_view)> m_text;
    std::vector<bool> m_eventStream; // by stream number
    std::vector<Tag> m_eventTags;
    std::int64_t m_eventsPast = 0;
};

// The measured rate of every substream of the multi-rate streams: a walk of the packet heads.
void MeasureSubstreamRates(const realmedia::Input& input,
                           const std::vector<realmedia::MdprHeader>& streams, TrackPlans& plans,
                           const std::atomic<int>* stop) {
    // Only the streams with a track of a substream: the first MDPR chunk of each describes it.
    std::vector<bool> wanted(std::size_t{1} << 16);
    for (const TrackPlan& plan : plans.tracks) {
        wanted[static_cast<std::uint16_t>(plan.stream)] = plan.substream.has_value();
    }
    measure::StreamMeasurer measurer(0);
    for (const realmedia::MdprHeader& mdpr : streams) {
        if (!wanted[static_cast<std::uint16_t>(mdpr.streamNumber)]) {
            continue;
        }
        // Cleared once used, so that a second MDPR chunk of the same stream does not set the
        // substreams again.
        wanted[static_cast<std::uint16_t>(mdpr.streamNumber)] = false;
        if (const auto multi = realmedia::DecodeMultiRate(mdpr.typeSpecificData)) {
            measurer.SetSubstreams(mdpr.streamNumber, multi->ruleSubstreams, multi->blocks.size());
        }
    }
    measure::GapList gaps;
    measure::WalkFile(
        input, gaps, [&](const realmedia::PacketHead& head) { measurer.Add(head); }, stop);
    for (const measure::StreamFigures& stream : measurer.Streams()) {
        for (const measure::SubstreamFigures& substream : stream.substreams) {
            // No bitrate is passed on as 0. The clamp comes before the cast because a double
            // outside the range of 32 unsigned bits has no defined conversion; 4e9 fits below
            // 4294967295.
            const std::optional<double> bitrate = substream.bitrate;
            SetSubstreamRate(plans, stream.number, static_cast<std::size_t>(substream.index),
                             bitrate ? static_cast<std::uint32_t>(std::clamp(*bitrate, 0.0, 4e9))
                                     : 0);
        }
    }
}

// A name may occur several times with different values; just an exact repeat is refused. An ID3v1
// title cut to its 30 bytes thus stands beside the longer one of the header, while an equal one is
// not added.
void AddTag(std::vector<Tag>& tags, std::string name, std::string value) {
    if (value.empty() || name.empty()) {
        return;
    }
    for (const Tag& tag : tags) {
        if (tag.name == name && tag.value == value) {
            return;
        }
    }
    tags.push_back({std::move(name), std::move(value), {}});
}

// The order of the sources matters: the header's fields go in first, and RemuxTo takes the
// segment's title from the first tag.
std::vector<Tag> FileTags(const realmedia::HeaderChunks& chunks, const TrackPlans& plans,
                          realmedia::FileReader& file, const RemuxSettings& settings) {
    const auto text = [&](std::string_view bytes) {
        // Cut at the first NUL before the conversion, so that the padding of fixed-size fields
        // does not reach the converter.
        const std::string_view shown = bytes.substr(0, bytes.find('\0'));
        return settings.textToUtf8 ? settings.textToUtf8(shown) : Latin1ToUtf8(shown);
    };
    std::vector<Tag> tags;
    AddTag(tags, "TITLE", text(chunks.cont.title));
    AddTag(tags, "ARTIST", text(chunks.cont.author));
    AddTag(tags, "COPYRIGHT", text(chunks.cont.copyright));
    AddTag(tags, "COMMENT", text(chunks.cont.comment));
    for (const Tag& tag : plans.tags) {
        AddTag(tags, TagName(tag.name), text(tag.value));
    }
    const realmedia::FileTrailer trailer = realmedia::ReadTrailer(file);
    if (trailer.metadata) {
        for (const realmedia::MetadataEntry& entry : trailer.metadata->entries) {
            std::string value;
            // Numbers and flags become text, since Tag holds strings: 128 gives "128" and a set
            // flag "1". They are not empty, so AddTag keeps a 0 or a cleared flag too.
            switch (entry.kind) {
            case realmedia::MetadataEntry::Kind::Text:
                value = text(entry.text);
                break;
            case realmedia::MetadataEntry::Kind::Integer:
                value = std::to_string(entry.number);
                break;
            case realmedia::MetadataEntry::Kind::Flag:
                value.assign(1, entry.flag ? '1' : '0');
                break;
            }
            AddTag(tags, TagName(entry.key), value);
        }
    }
    if (trailer.id3) {
        const realmedia::Id3v1Tag& id3 = *trailer.id3;
        AddTag(tags, "TITLE", text(id3.title));
        AddTag(tags, "ARTIST", text(id3.artist));
        AddTag(tags, "ALBUM", text(id3.album));
        AddTag(tags, "DATE_RELEASED", text(id3.year));
        AddTag(tags, "COMMENT", text(id3.comment));
        if (id3.track) {
            AddTag(tags, "PART_NUMBER", std::to_string(*id3.track));
        }
    }
    return tags;
}

} // namespace

// Everything that goes into the head of the file (tracks, rates, names, title) is settled before
// the writer is made, because its constructor writes them at once. Errors are thrown; the output
// may then hold an unfinished file, which the caller must discard.
RemuxFigures RemuxTo(const realmedia::Input& input, libebml::IOCallback& out,
                     const RemuxSettings& settings) {
    const realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(input);
    realmedia::FileReader file(input, realmedia::kPacketScanBuffer);
    const std::vector<realmedia::MdprHeader> streams = realmedia::ReadEveryMdpr(file);
    TrackPlans plans = PlanTracks(streams);
    // Measuring walks the packets of the whole file once more, so it is done just when the plan
    // asks for it.
    if (plans.needsRates) {
        MeasureSubstreamRates(input, streams, plans, settings.stop);
    }
    NameTracks(plans, settings.bestSubstream);
    // Thrown before the writer exists, so nothing has gone to the output yet. The message gives
    // the reason of the first stream left out.
    if (plans.tracks.empty()) {
        std::string why = "no audio or video stream that Matroska can carry";
        if (!plans.leftOut.empty()) {
            why += ": " + plans.leftOut.front().why;
        }
        throw Error(ErrorKind::FileError, why);
    }
    RemuxFigures figures;
    figures.tracks = plans.tracks.size();
    figures.leftOut = plans.leftOut;
    figures.leftOutTotal = plans.leftOutTotal;
    std::vector<Tag> tags;
    {
        // The trailer is read through a reader of its own, gone before the walk starts; the walk
        // goes on with file.
        realmedia::FileReader trailerReader(input, std::size_t{64} * 1024);
        tags = FileTags(chunks, plans, trailerReader, settings);
    }
    std::vector<TrackFields> fieldsOfTracks;
    // Same order as the plans: the carrier passes its track indexes straight to the writer.
    for (const TrackPlan& plan : plans.tracks) {
        fieldsOfTracks.push_back(plan.fields);
    }
    std::string title;
    // Without a title in the header the first tag is usually another one, and the segment then
    // gets no title.
    if (!tags.empty() && tags.front().name == "TITLE") {
        title = tags.front().value;
    }
    MatroskaWriter writer(out, fieldsOfTracks, title, "Korvane " KORVANE_VERSION);
    // Unlike the converter in FileTags this one does not cut at a NUL; the carrier has done so
    // before calling it.
    const auto text = [&settings](std::string_view bytes) {
        return settings.textToUtf8 ? settings.textToUtf8(bytes) : Latin1ToUtf8(bytes);
    };
    Carrier carrier(plans, streams, writer, figures, text);
    {
        const realmedia::WalkPlan walkPlan = realmedia::PlanDataWalk(file);
        realmedia::DataWalk walk(file, walkPlan, settings.stop);
        frames::FileFrameBytes frameBytes(streams, carrier);
        realmedia::ScanItem item;
        std::uint32_t items = 0;
        // An item that is not a packet is a damaged range. The carrier must hear of it in file
        // order, between the packets on either side, to know which audio blocks it breaks.
        while (walk.Next(item)) {
            if (item.kind == realmedia::ScanItem::Kind::Packet) {
                frameBytes.Add(item.head, file);
            } else {
                carrier.Damaged();
            }
            // The flag is looked at once in 1024 items. Relaxed order is enough, as no other data
            // is handed over with it. The throw skips the writer's Finish, and in RemuxFile the
            // Commit.
            if (++items % 1024 == 0 && settings.stop != nullptr &&
                settings.stop->load(std::memory_order_relaxed) != 0) {
                throw Error(ErrorKind::FileError, "the copy is not written: interrupted");
            }
        }
        // The frame gatherer ends first because it feeds the carrier; the carrier then drops the
        // audio blocks still open.
        frameBytes.Finish();
        carrier.Finish();
    }
    // Tested after both Finish calls, when no more blocks can come. Tags alone do not make a copy.
    if (writer.Blocks() == 0) {
        throw Error(ErrorKind::FileError, "no whole frame to carry: the copy would play nothing");
    }
    // Events go behind the file's tags and past AddTag's test for repeats, so the same text shown
    // twice keeps both its times.
    std::move(carrier.EventTags().begin(), carrier.EventTags().end(), std::back_inserter(tags));
    if (carrier.EventsPast() > 0) {
        // All the events past the limit count as one thing left out. The front of eventStreams
        // exists here, as events come from no other streams.
        ++figures.leftOutTotal;
        if (figures.leftOut.size() < kListedLeftOut) {
            figures.leftOut.push_back({plans.eventStreams.front(),
                                       std::to_string(carrier.EventsPast()) + " events past the " +
                                           std::to_string(Carrier::kMostEventTags) +
                                           " that are tags"});
        }
    }
    // A negative duration in the header counts as 0.
    const std::int64_t announced = std::max(0, chunks.prop.duration);
    // The header's duration may extend the last time noted by at most 1000 ms and cannot shorten
    // it. With the last time at 60000, an announced 60800 is kept, 90000 becomes 61000 and 50000
    // becomes 60000.
    writer.Finish(
        std::max(carrier.EndMs(), std::min<std::int64_t>(announced, carrier.EndMs() + 1000)), tags);
    figures.frames = writer.Blocks();
    out.setFilePointer(0, libebml::seek_end);
    figures.bytes = out.getFilePointer();
    return figures;
}

// The commit is the last step on the file: an error thrown by the remux or by either flush leaves
// before it.
RemuxReport RemuxFile(const realmedia::Input& input, const std::string& dir,
                      const std::string& name, const RemuxSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    RemuxReport report;
    repair::CopyTarget target(dir, name, input.Status(), input.Path());
    FileOutput output(target.Fd(), target.FinalPath());
    report.figures = RemuxTo(input, output, settings);
    // The output's buffer must be empty before the target is flushed and committed, or the end of
    // the file would still be in memory.
    output.Flush();
    report.figures.bytes = output.Size();
    target.Flush();
    target.Commit();
    report.written = target.FinalPath();
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string MatroskaName(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // The last dot starts an extension unless it lies in a directory's name or begins the file's
    // own: "a/b.rm" gives "a/b.mkv", but "d.x/file" gives "d.x/file.mkv" and "a/.rm" gives
    // "a/.rm.mkv".
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? name.substr(0, dot) : name) + ".mkv";
}

} // namespace remux
