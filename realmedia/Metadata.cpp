// SPDX-License-Identifier: GPL-3.0-or-later
#include "realmedia/Metadata.h"

#include "realmedia/ByteCursor.h"
#include "realmedia/FileReader.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace realmedia {

namespace {

// Finds and decodes the metadata at the end of a file. ReadTrailer works backwards: first a
// possible ID3v1 tag in the last 128 bytes, then the 12-byte footer before it, whose size field
// tells where the RJMD section begins. DecodeMetadata checks the section's head and has
// MetadataWalk go down the property tree, which becomes a flat list of entries with keys such as
// "Track/Title". Damage in the section is noted in the result with its offset, and entries found
// before it are kept.
constexpr int kMaxDepth = 32;
constexpr int kMaxProperties = 10000;
constexpr std::uint64_t kMaxSection = 64u << 20; // a larger section is not read
// Seven 32-bit numbers: size, type, flags, value offset, sub-property offset, sub-property count
// and name length.
constexpr std::size_t kPropertyHead = 28;

// The numbers are those stored in the file. A property of a type not listed, 5 for one, gives no
// entry, but its sub-properties are still read.
enum PropertyType : std::uint32_t {
    kText = 1,
    kTextList = 2,
    kFlag = 3,
    kInteger = 4,
    kUrl = 6,
    kDate = 7,
    kFileName = 8,
};

std::string Trimmed(std::string_view text) {
    // The length is given because the set contains a NUL, at which a plain C string would end.
    // Text of nothing but blanks and NULs becomes empty.
    const std::size_t end = text.find_last_not_of(std::string_view(" \0", 2));
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::uint32_t Be32At(std::string_view bytes, std::uint64_t at) {
    // The start is held to the end of the bytes, since substr throws when it begins beyond them.
    ByteCursor in = CursorOver(
        bytes.substr(static_cast<std::size_t>(std::min<std::uint64_t>(at, bytes.size())), 4));
    return in.Unsigned32("a number");
}

// One walk serves one section: the keys, visited offsets and byte count build up over the whole
// tree and are not reset.
class MetadataWalk {
public:
    MetadataWalk(std::string_view bytes, std::uint64_t base, MetadataSection& section)
        : m_bytes(bytes), m_base(base), m_section(section) {}

    // The property at offset at, which must end at or before limit. False, with the problem
    // noted, when it does not fit.
    // The key of the parent is m_key; the property's own key is built on it, once, and taken
    // off again on the way back up.
    bool Property(std::size_t at, std::size_t limit, int depth) {
        if (++m_visited > kMaxProperties) {
            return Fail(at, "more than 10000 properties");
        }
        if (!m_seen.insert(at).second) {
            // Properties nest: each lies inside one parent. A second path to one would make
            // every property below it count once per path.
            return Fail(at, "a sub-property is reached a second time");
        }
        // The root has depth 0, so depth 32 is still read and 33 is refused. This bounds the
        // recursion, and with it the stack.
        if (depth > kMaxDepth) {
            return Fail(at, "properties nested more than 32 deep");
        }
        // Callers pass an at no greater than limit; otherwise this difference would wrap and let
        // the head through.
        if (limit - at < kPropertyHead) {
            return Fail(at, "the property head runs past its parent");
        }
        ByteCursor in = CursorOver(m_bytes.substr(at, limit - at), m_base + at);
        const std::uint32_t size = in.Unsigned32("size");
        const std::uint32_t type = in.Unsigned32("type");
        in.Unsigned32("flags");
        const std::uint32_t valueOffset = in.Unsigned32("value offset");
        const std::uint32_t subOffset = in.Unsigned32("sub-property offset");
        const std::uint32_t subCount = in.Unsigned32("sub-property count");
        const std::uint32_t nameLength = in.Unsigned32("name length");
        // Must come before the checks below: they subtract the head's 28 bytes and the value's
        // 4-byte length from size, which would wrap for a smaller one.
        if (size < kPropertyHead || size > limit - at) {
            return Fail(at, "the property's size runs past its parent");
        }
        const std::string_view own = m_bytes.substr(at, size);
        if (nameLength > size - kPropertyHead) {
            return Fail(at, "the name runs past the property");
        }
        std::string_view name = own.substr(kPropertyHead, nameLength);
        // The name ends at its first NUL, but the value's place is still checked against the full
        // name length.
        name = name.substr(0, name.find('\0'));
        // A value is a 4-byte length and then its bytes. With size 40 and a name of 4 bytes, the
        // value offset may be 32 to 36, and at 32 the length may be at most 4.
        if (valueOffset < kPropertyHead + nameLength || valueOffset > size - 4 ||
            Be32At(own, valueOffset) > size - valueOffset - 4) {
            return Fail(at, "the value runs past the property");
        }
        const std::string_view value = own.substr(valueOffset + 4, Be32At(own, valueOffset));
        // Reckoned in 64 bits: a count of 0x20000000 times 8 would be 0 in 32 bits and pass the
        // check.
        const std::uint64_t tableEnd = static_cast<std::uint64_t>(subOffset) + 8ull * subCount;
        if (subCount != 0 && (subOffset < kPropertyHead || tableEnd > size)) {
            return Fail(at, "the sub-property table runs past the property");
        }
        const std::size_t parentLength = m_key.size();
        // A property without a name adds nothing, so its children are keyed as if they hung from
        // its parent.
        if (!name.empty()) {
            m_key += m_key.empty() ? "" : "/";
            m_key += name;
        }
        // Recorded before the children are read, so entries stand parent first and remain when a
        // child turns out damaged.
        Value(type, value);
        bool sound = true;
        for (std::uint32_t i = 0; i < subCount && sound; ++i) {
            // Each table row takes 8 bytes, of which the first four are the child's offset from
            // the start of this property.
            const std::uint32_t offset = Be32At(own, subOffset + 8ull * i);
            // A child must start after the table, so the walk moves forward through the bytes and
            // cannot come back to a parent.
            if (offset < tableEnd || offset >= size) {
                sound = Fail(at, "a sub-property lies outside its parent");
            } else {
                sound = Property(at + offset, at + size, depth + 1);
            }
        }
        // Done after a failure as well, so the key is the parent's again whichever way the walk
        // returns.
        m_key.resize(parentLength);
        return sound;
    }

    bool Fail(std::size_t at, const std::string& what) {
        // Only the first problem is kept. The result is false either way, so a caller can fail and
        // return in one step.
        if (m_section.wellFormed) {
            m_section.wellFormed = false;
            m_section.problem = what + " at offset " + std::to_string(m_base + at);
        }
        return false;
    }

private:
    void Value(std::uint32_t type, std::string_view value) {
        const std::string& key = m_key;
        if (key.empty() || !HasValue(type, value)) {
            return;
        }
        // m_held stays within the maximum, so the subtraction cannot wrap. As this comes before
        // the test for equal keys, a repeated key met when the limits are reached is counted as
        // not held.
        if (m_section.entries.size() >= kMaxMetadataEntries ||
            key.size() + value.size() > kMaxMetadataBytes - m_held) {
            ++m_section.entriesNotHeld; // counted, not held
            return;
        }
        if (!m_keys.insert(key).second) {
            return; // the first of two equal keys is kept
        }
        // Counts the value as stored, before trimming.
        m_held += key.size() + value.size();
        MetadataEntry entry;
        entry.key = key;
        switch (type) {
        case kText:
        case kTextList:
        case kUrl:
        case kDate:
        case kFileName:
            entry.kind = MetadataEntry::Kind::Text;
            entry.text = Trimmed(value);
            break;
        case kFlag:
            entry.kind = MetadataEntry::Kind::Flag;
            // One nonzero byte anywhere sets the flag; an empty value leaves it false.
            entry.flag = std::any_of(value.begin(), value.end(), [](char c) { return c != 0; });
            break;
        case kInteger: {
            if (value.size() != 4) {
                return;
            }
            // Some writers store these little-endian: a big-endian reading above 2^24 whose
            // little-endian reading is below it is taken as the little-endian number.
            const std::uint32_t big = Be32At(value, 0);
            const std::uint32_t little = __builtin_bswap32(big);
            entry.kind = MetadataEntry::Kind::Integer;
            // Bytes 05 00 00 00 read as 83886080 one way and 5 the other, so 5 is taken; 00 00 00
            // 05 is 5 at once and stays.
            entry.number = (big > 0xFFFFFFu && little <= 0xFFFFFFu) ? little : big;
            break;
        }
        default:
            return; // binary, groupings and large buffers have no value to show
        }
        m_section.entries.push_back(std::move(entry));
    }

    // Whether a property of this type has a value an entry holds.
    static bool HasValue(std::uint32_t type, std::string_view value) {
        // Has to agree with the switch in Value: a type let through here takes up its key and
        // counts towards the limits before that switch is reached.
        switch (type) {
        case kText:
        case kTextList:
        case kUrl:
        case kDate:
        case kFileName:
        case kFlag:
            return true;
        case kInteger:
            return value.size() == 4;
        default:
            return false;
        }
    }

    // A view, so the section's bytes must outlive the walk; entries get copies of their own.
    std::string_view m_bytes;
    std::uint64_t m_base;
    MetadataSection& m_section;
    std::string m_key; // of the property being read
    std::set<std::string> m_keys;
    std::unordered_set<std::size_t> m_seen; // the offsets of the properties read
    std::size_t m_held = 0;                 // bytes of keys and values in the entries
    int m_visited = 0;
};

} // namespace

MetadataSection DecodeMetadata(std::string_view rjmd, std::uint64_t base) {
    MetadataSection section;
    section.begin = base;
    section.end = base + rjmd.size();
    ByteCursor in = CursorOver(rjmd, base);
    MetadataWalk walk(rjmd, base, section);
    if (in.Bytes(4, "identifier") != "RJMD") {
        walk.Fail(0, "no RJMD");
        return section;
    }
    section.version = in.Unsigned32("version");
    if (!in.Whole()) {
        walk.Fail(4, "the section ends in its head");
        return section;
    }
    // The root follows the 4-byte identifier and the 4-byte version.
    if (walk.Property(8, rjmd.size(), 0)) {
        const std::uint32_t rootSize = Be32At(rjmd, 8);
        // The walk has shown that the root fits, so the difference below cannot wrap. A section of
        // 108 bytes with a root of 90 leaves 10 unaccounted for, which is noted without dropping
        // the entries.
        if (8 + static_cast<std::uint64_t>(rootSize) != rjmd.size()) {
            walk.Fail(8, "the root property ends " + std::to_string(rjmd.size() - 8 - rootSize) +
                             " bytes before the footer");
        }
    }
    return section;
}

std::optional<Id3v1Tag> DecodeId3v1(std::string_view tag) {
    if (tag.size() != 128 || tag.substr(0, 3) != "TAG") {
        return std::nullopt;
    }
    const auto field = [&tag](std::size_t at, std::size_t length) {
        std::string_view text = tag.substr(at, length);
        return Trimmed(text.substr(0, text.find('\0')));
    };
    Id3v1Tag id3;
    id3.title = field(3, 30);
    id3.artist = field(33, 30);
    id3.album = field(63, 30);
    id3.year = field(93, 4);
    id3.comment = field(97, 30);
    // A zero and then a nonzero byte at the comment's end mean a track number. The comment read
    // above stopped at that zero at the latest, so the number is not part of its text.
    if (tag[125] == 0 && tag[126] != 0) {
        id3.track = static_cast<std::uint8_t>(tag[126]);
    }
    id3.genre = static_cast<std::uint8_t>(tag[127]);
    return id3;
}

FileTrailer ReadTrailer(FileReader& file) {
    FileTrailer trailer;
    const std::uint64_t size = file.Size();
    std::uint64_t footerEnd = size;
    if (size >= 128) {
        std::string tag(128, '\0');
        file.ReadAt(size - 128, reinterpret_cast<std::uint8_t*>(tag.data()), tag.size());
        trailer.id3 = DecodeId3v1(tag);
        if (trailer.id3) {
            trailer.id3Offset = size - 128;
            // The footer is looked for before the tag: in a file of 10000 bytes with a tag, it
            // would start at 9860 instead of 9988.
            footerEnd = size - 128;
        }
    }
    if (footerEnd < 12) {
        return trailer;
    }
    std::string footer(12, '\0');
    file.ReadAt(footerEnd - 12, reinterpret_cast<std::uint8_t*>(footer.data()), footer.size());
    if (footer.substr(0, 4) != "RMJE") {
        return trailer;
    }
    const std::uint64_t footerAt = footerEnd - 12;
    const std::uint32_t sectionSize = Be32At(footer, 8);
    MetadataSection section;
    // Checked before the section's memory is set aside, so a damaged footer cannot ask for up to 4
    // GiB.
    if (sectionSize > footerAt || sectionSize > kMaxSection) {
        section.begin = sectionSize > footerAt ? 0 : footerAt - sectionSize;
        section.end = footerEnd;
        section.wellFormed = false;
        section.problem = "the footer at offset " + std::to_string(footerAt) + " gives " +
                          std::to_string(sectionSize) + " bytes, more than " +
                          (sectionSize > footerAt ? "the file has before it" : "are read");
        trailer.metadata = std::move(section);
        return trailer;
    }
    const std::uint64_t rjmdAt = footerAt - sectionSize;
    std::string rjmd(sectionSize, '\0');
    file.ReadAt(rjmdAt, reinterpret_cast<std::uint8_t*>(rjmd.data()), rjmd.size());
    section = DecodeMetadata(rjmd, rjmdAt);
    // The decoder saw only the RJMD bytes; the section's range takes in the footer too.
    section.end = footerEnd;
    if (rjmdAt >= 8) {
        char head[4];
        file.ReadAt(rjmdAt - 8, reinterpret_cast<std::uint8_t*>(head), 4);
        // The 8 bytes before RJMD may be a chunk head of their own. Only its identifier is
        // compared, and the range then starts there.
        if (std::string_view(head, 4) == "RMMD") {
            section.begin = rjmdAt - 8;
        }
    }
    trailer.metadata = std::move(section);
    return trailer;
}

} // namespace realmedia
