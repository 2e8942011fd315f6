// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The fixed fields of the RealMedia chunks, each once: its name, where it lies from the chunk's
// first byte (for an index entry, from the entry's) and how many bytes it takes. The readers
// (ChunkReaders.h, Chunks.h) read these fields and the writer (FormatWriter.h) writes them from
// this one list, so no offset of a field is spelt out anywhere else. Numbers are big-endian.
namespace realmedia {

struct Field {
    const char* name;     // as the JSON output names it: "num_packets"
    const char* what;     // as a sentence names it: "the number of packets"
    std::uint32_t offset; // from the chunk's identifier
    std::uint32_t width;  // 1, 2 or 4 bytes
    constexpr std::uint32_t End() const { return offset + width; }
};

namespace field {

// The head every chunk begins with.
inline constexpr Field kId{"id", "the chunk identifier", 0, 4};
inline constexpr Field kSize{"size", "the chunk size", 4, 4};
inline constexpr Field kObjectVersion{"object_version", "the object version", 8, 2};

// .RMF, the file header.
inline constexpr Field kFileVersion{"file_version", "the file version", 10, 4};
inline constexpr Field kNumHeaders{"num_headers", "the number of headers", 14, 4};

// PROP, the properties of the file.
inline constexpr Field kPropMaxBitRate{"max_bit_rate", "the maximum bitrate", 10, 4};
inline constexpr Field kPropAvgBitRate{"avg_bit_rate", "the average bitrate", 14, 4};
inline constexpr Field kPropMaxPacketSize{"max_packet_size", "the maximum packet size", 18, 4};
inline constexpr Field kPropAvgPacketSize{"avg_packet_size", "the average packet size", 22, 4};
inline constexpr Field kPropNumPackets{"num_packets", "the number of packets", 26, 4};
inline constexpr Field kPropDuration{"duration", "the duration", 30, 4};
inline constexpr Field kPropPreroll{"preroll", "the preroll", 34, 4};
inline constexpr Field kPropIndexOffset{"index_offset", "the index offset", 38, 4};
inline constexpr Field kPropDataOffset{"data_offset", "the data offset", 42, 4};
inline constexpr Field kPropNumStreams{"num_streams", "the number of streams", 46, 2};
inline constexpr Field kPropFlags{"flags", "the flags", 48, 2};

// MDPR, the properties of one stream, up to its stream name.
inline constexpr Field kMdprStreamNumber{"stream_number", "the stream number", 10, 2};
inline constexpr Field kMdprMaxBitRate{"max_bit_rate", "the maximum bitrate", 12, 4};
inline constexpr Field kMdprAvgBitRate{"avg_bit_rate", "the average bitrate", 16, 4};
inline constexpr Field kMdprMaxPacketSize{"max_packet_size", "the maximum packet size", 20, 4};
inline constexpr Field kMdprAvgPacketSize{"avg_packet_size", "the average packet size", 24, 4};
inline constexpr Field kMdprStartTime{"start_time", "the start time", 28, 4};
inline constexpr Field kMdprPreroll{"preroll", "the preroll", 32, 4};
inline constexpr Field kMdprDuration{"duration", "the duration", 36, 4};

// DATA, the head of a data chunk; its packets follow.
inline constexpr Field kDataNumPackets{"num_packets", "the number of packets", 10, 4};
inline constexpr Field kDataNextData{"next_data", "the next DATA chunk's offset", 14, 4};

// INDX, the head of an index chunk; its entries follow.
inline constexpr Field kIndexNumEntries{"num_entries", "the number of index entries", 10, 4};
inline constexpr Field kIndexStream{"stream_number", "the index's stream number", 14, 2};
inline constexpr Field kIndexNextIndex{"next_index", "the next INDX chunk's offset", 16, 4};

// One index entry, from its first byte.
inline constexpr Field kEntryVersion{"object_version", "the index entry's object version", 0, 2};
inline constexpr Field kEntryTimestamp{"timestamp", "the index entry's timestamp", 2, 4};
inline constexpr Field kEntryOffset{"offset", "the index entry's packet offset", 6, 4};
inline constexpr Field kEntryPacketNumber{"packet_number", "the index entry's packet number", 10,
                                          4};

} // namespace field

// The bytes of the fixed parts (Chunks.h has those of the chunk heads).
inline constexpr std::uint32_t kRmfBytes = field::kNumHeaders.End();
inline constexpr std::uint32_t kPropBytes = field::kPropFlags.End();
static_assert(kRmfBytes == 18 && kPropBytes == 50);

} // namespace realmedia
